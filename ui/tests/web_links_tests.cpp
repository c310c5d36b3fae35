// The ad panel's handler and the web links over a recording host: which addresses reach
// open_url, what is written back to the view, and in which order.
#include "ui/control_names.h"
#include "ui/web_links.h"

#include "test_support/recording_host.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using vaultrix::host::Control;
using vaultrix::host::Property;
using vaultrix::test_support::RecordingHost;
namespace ui = vaultrix::ui;
namespace name = vaultrix::ui::name;

constexpr Control ad_view { "主窗口", name::ad_panel };

const std::string ad(ui::ad_page_address);
const std::string read_address = "read 超文本浏览框1 address";
const std::string write_ad = "write 超文本浏览框1 address " + ad;

TEST(AdPageAddress, IsBuiltFromTheConfiguredHostsAsTheEngineReportsIt) {
    EXPECT_EQ(ui::ad_page_address, "http://" VAULTRIX_AD_HOST "/vaultrix%20ad.htm");
    EXPECT_EQ(ui::site_address, "http://" VAULTRIX_SITE_HOST);
    EXPECT_EQ(ui::alternate_site_address, "http://" VAULTRIX_ALTERNATE_SITE_HOST);
    EXPECT_NE(ui::site_address, ui::alternate_site_address);
}

TEST(HandleAdNavigation, LeavesTheAdPageAlone) {
    RecordingHost host;
    host.property(ad_view.name, Property::address) = ad;
    ui::handle_ad_navigation(host, ad_view);
    EXPECT_EQ(host.calls, std::vector<std::string> { read_address });
}

// Anything but the ad page's exact bytes goes to the browser, then the view goes back.
TEST(HandleAdNavigation, OpensEveryOtherAddressAndSendsTheViewBack) {
    const std::string root = "http://" VAULTRIX_AD_HOST;
    const std::string upper_root = "HTTP://" + [] {
        std::string host = VAULTRIX_AD_HOST;
        for (char& c : host) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return host;
    }();
    const std::vector<std::string> others {
        "http://www.vaultrix.example/pd.jsp?id=21&_pp=3_316",
        root + "/Vaultrix%20ad.htm", // letter case in the path
        upper_root + "/vaultrix%20ad.htm", // letter case in scheme and host
        root + "/vaultrix%20AD.HTM",
        root + "/vaultrix%20ad.htm/", // trailing slash
        root + "/vaultrix ad.htm", // the space written as itself
        root + "/vaultrix+ad.htm",
        ad + "#", // an empty fragment
        ad + "?", ad.substr(0, ad.size() - 1), // one byte short
        "about:blank",
        "", // no address at all
    };
    for (const std::string& other : others) {
        SCOPED_TRACE(other);
        RecordingHost host;
        host.property(ad_view.name, Property::address) = other;
        ui::handle_ad_navigation(host, ad_view);
        EXPECT_EQ(host.calls, (std::vector<std::string> { read_address, read_address, "open " + other, write_ad }));
    }
}

// The view may announce the navigation to the ad page while the handler is still writing it.
TEST(HandleAdNavigation, NestedAnnouncementOfTheAdPageEndsAtOnce) {
    RecordingHost host;
    host.property(ad_view.name, Property::address) = "http://elsewhere.vaultrix.example/";
    int nested_runs = 0;
    host.on_write = [&](Control, Property, std::string_view) {
        if (++nested_runs == 1) {
            ui::handle_ad_navigation(host, ad_view);
        }
    };
    ui::handle_ad_navigation(host, ad_view);
    EXPECT_EQ(nested_runs, 1);
    EXPECT_EQ(host.calls,
        (std::vector<std::string> {
            read_address, read_address, "open http://elsewhere.vaultrix.example/", write_ad, read_address }));
}

TEST(WebLinks, EachOpensItsOneAddressAndTouchesNothingElse) {
    const std::string site = "http://" VAULTRIX_SITE_HOST;
    const std::string alternate = "http://" VAULTRIX_ALTERNATE_SITE_HOST;
    const struct {
        const char* item;
        void (*handler)(vaultrix::host::Host&, int);
        std::string address;
    } links[] = {
        { "升级", ui::open_upgrade_page, site + "/pd.jsp?id=21&_pp=3_316" },
        { "屏蔽广告", ui::open_block_ads_page, alternate + "/pd.jsp?id=23&_pp=4_313" },
        { "投放广告", ui::open_place_ad_page, site + "/pd.jsp?id=23&_pp=4_313" },
        { "说明书", ui::open_manual_page, site + "/nd.jsp?id=9&_np=107_318" },
        { "官方网站", ui::open_site_home_page, site },
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.item);
        RecordingHost host;
        link.handler(host, 0);
        EXPECT_EQ(host.calls, std::vector<std::string> { "open " + link.address });
    }
}

// With no browser on the desktop a link says so, with its address, in the interface language.
TEST(WebLinks, WithoutABrowserALinkSaysSoAndGivesItsAddress) {
    const std::string manual = "http://" VAULTRIX_SITE_HOST "/nd.jsp?id=9&_np=107_318";
    // The old tool's first line, and below it what it says in the interface language.
    const char* expected[] = { "无法打开网页，没有找到浏览器。网页地址：\n",
        "无法打开网页，没有找到浏览器。网页地址：\n無法開啟網頁，沒有找到瀏覽器。網頁位址：\n",
        "无法打开网页，没有找到浏览器。网页地址：\n"
        "The web page could not be opened: no web browser was found. Its address:\n" };
    for (int language = 0; language < 3; ++language) {
        RecordingHost host;
        host.browser_found = false;
        ui::open_manual_page(host, language);
        EXPECT_EQ(host.calls,
            (std::vector<std::string> { "open " + manual, "message " + std::string(expected[language]) + manual }));
    }
}

// An opener that started and then found no browser tells it later: the same message then.
TEST(WebLinks, AnOpenerThatFindsNoBrowserLaterSaysSoToo) {
    RecordingHost host;
    ui::open_site_home_page(host, 2);
    ASSERT_EQ(host.calls.size(), 1u);
    ASSERT_TRUE(host.when_not_opened);
    host.when_not_opened();
    EXPECT_EQ(host.calls.back(), "message " + ui::page_not_opened_message(2, "http://" VAULTRIX_SITE_HOST));
}

} // namespace
