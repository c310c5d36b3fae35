// While a job runs no handler of the program's windows starts: a click that reaches a button
// without user input (an accessibility tool's press) runs nothing, and what waits for the job's
// end (a held navigation) runs once it has ended, in the order it came, unless its window is gone.
#include "host/handler_gate.h"
#include "host/qt_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vaultrix::host {
namespace {

void run_the_event_loop_once() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST(HandlerGate, WhatWaitsRunsOnceTheOutermostHoldEndsInItsOrder) {
    std::vector<std::string> ran;
    QObject window;
    auto gone = std::make_unique<QObject>();
    {
        const HandlersHeld job;
        {
            const HandlersHeld nested;
            run_when_handlers_free(&window, [&] { ran.push_back("first"); });
            run_when_handlers_free(gone.get(), [&] { ran.push_back("of a window that went"); });
        }
        run_when_handlers_free(&window, [&] { ran.push_back("second"); });
        run_the_event_loop_once();
        EXPECT_EQ(ran, std::vector<std::string> {}) << "ran while the job still held them";
        EXPECT_EQ(held_handler_count(), 3u);
        gone.reset();
    }
    run_the_event_loop_once();
    EXPECT_EQ(ran, (std::vector<std::string> { "first", "second" }));
    EXPECT_EQ(held_handler_count(), 0u);
}

TEST(HandlerGate, AClickWithoutUserInputDuringAJobStartsNoHandler) {
    QtHost program_host;
    int clicks = 0;
    ControlLayout button { "按钮1", ControlKind::push_button, no_page, { 10, 10 }, { 80, 24 }, "按钮" };
    button.on_event = [&] { ++clicks; };
    program_host.add_layout(
        { .name = "启动窗口", .title = "test", .outer_size = { 300, 200 }, .menu = {}, .controls = { button } });
    const auto window = program_host.build_window("启动窗口");
    auto* pressed = window->findChild<QAbstractButton*>(QStringLiteral("按钮1"));
    ASSERT_NE(pressed, nullptr);
    {
        const HandlersHeld job;
        pressed->click();
        run_the_event_loop_once();
        EXPECT_EQ(clicks, 0);
    }
    pressed->click();
    run_the_event_loop_once();
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace vaultrix::host

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
