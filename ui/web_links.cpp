#include "ui/web_links.h"

#include "jobs/job_messages.h"

#include <array>
#include <string>

#ifndef VAULTRIX_AD_HOST
#error "VAULTRIX_AD_HOST must name the host of the ad page"
#endif
#ifndef VAULTRIX_SITE_HOST
#error "VAULTRIX_SITE_HOST must name the host of the web site"
#endif
#ifndef VAULTRIX_ALTERNATE_SITE_HOST
#error "VAULTRIX_ALTERNATE_SITE_HOST must name the second host of the web site"
#endif

namespace vaultrix::ui {

// "%20" stands as written: the engine reports the address in this form, and the handler
// compares byte for byte.
const std::string_view ad_page_address = "http://" VAULTRIX_AD_HOST "/vaultrix%20ad.htm";
const std::string_view site_address = "http://" VAULTRIX_SITE_HOST;
const std::string_view alternate_site_address = "http://" VAULTRIX_ALTERNATE_SITE_HOST;

namespace {

void open_page(host::Host& host, int language, std::string_view root, std::string_view path_and_query) {
    std::string address(root);
    address += path_and_query;
    // Also when the opener started and then found no browser, which it tells later.
    auto tell = [&host, message = page_not_opened_message(language, address)] { host.show_message(message); };
    if (!host.open_url(address, tell)) {
        tell();
    }
}

} // namespace

std::string page_not_opened_message(int language, std::string_view address) {
    return window_message("无法打开网页，没有找到浏览器。网页地址：",
        { "", "無法開啟網頁，沒有找到瀏覽器。網頁位址：",
            "The web page could not be opened: no web browser was found. Its address:" },
        language)
        .append(1, '\n')
        .append(address);
}

void handle_ad_navigation(host::Host& host, host::Control view) {
    const bool is_ad_page = host.read_property(view, host::Property::address) == ad_page_address;
    if (is_ad_page) {
        return;
    }
    host.open_url(host.read_property(view, host::Property::address), {});
    host.write_property(view, host::Property::address, ad_page_address);
}

void open_upgrade_page(host::Host& host, int language) {
    open_page(host, language, site_address, "/pd.jsp?id=21&_pp=3_316");
}
void open_block_ads_page(host::Host& host, int language) {
    open_page(host, language, alternate_site_address, "/pd.jsp?id=23&_pp=4_313");
}
void open_place_ad_page(host::Host& host, int language) {
    open_page(host, language, site_address, "/pd.jsp?id=23&_pp=4_313");
}
void open_manual_page(host::Host& host, int language) {
    open_page(host, language, site_address, "/nd.jsp?id=9&_np=107_318");
}
void open_site_home_page(host::Host& host, int language) {
    open_page(host, language, site_address, "");
}

} // namespace vaultrix::ui
