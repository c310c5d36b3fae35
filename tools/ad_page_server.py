"""Serves one page for every address, as the web engine's proxy, and notes when it has loaded.

ad_page_server.py LOADED_FILE: prints the loopback port it listens on, then appends the time
(seconds since the epoch) to LOADED_FILE each time the page reports its load."""
import http.server
import sys
import time

loaded_file = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.endswith("/loaded"):
            with open(loaded_file, "a") as f:
                f.write("%.4f\n" % time.time())
        body = b"<!DOCTYPE html><html><body onload=\"new Image().src='/loaded'\"><a href='/ad'>ad</a></body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
