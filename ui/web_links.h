// The ad panel's navigation handler and the five web-link menu items.
#pragma once

#include "host_interface/host.h"

#include <string>
#include <string_view>

namespace vaultrix::ui {

// Addresses fixed at build time; the hosts come from the build configuration.
extern const std::string_view ad_page_address; // "http://" ad host "/vaultrix%20ad.htm"
extern const std::string_view site_address; // "http://" site host, no trailing slash
extern const std::string_view alternate_site_address; // "http://" second site host

// Bound to the before-navigate event of the ad panel `view`: leaves a navigation to
// ad_page_address alone; any other address is handed to open_url, and the view is sent back to
// ad_page_address at once (that navigation replaces the one announced).
void handle_ad_navigation(host::Host& host, host::Control view);

// The web-link menu items; each hands its one fixed address to open_url. When the desktop has no
// browser to open it with (no opener, or one that ends finding none), a message box says so and
// gives the address, in the interface
// `language` (0, 1, 2): the user can still copy it into a browser.
void open_upgrade_page(host::Host& host, int language); // "升级": site "/pd.jsp?id=21&_pp=3_316"
void open_block_ads_page(host::Host& host, int language); // "屏蔽广告": alternate site "/pd.jsp?id=23&_pp=4_313"
void open_place_ad_page(host::Host& host, int language); // "投放广告": site "/pd.jsp?id=23&_pp=4_313"
void open_manual_page(host::Host& host, int language); // "说明书": site "/nd.jsp?id=9&_np=107_318"
void open_site_home_page(host::Host& host, int language); // "官方网站": the bare site address

// "无法打开网页。请在浏览器中打开：" and the address, in `language`.
std::string page_not_opened_message(int language, std::string_view address);

} // namespace vaultrix::ui
