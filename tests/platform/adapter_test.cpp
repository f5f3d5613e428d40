// The emulated adapter: the DAC ports, the retrace bit, mode sets, page
// flips with and without the retrace handler.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "test_support.h"

namespace {

constexpr double T = 1.0 / RETRACE_HZ;

// The palette layer's retrace wait: until bit 3 is clear, then until it is set.
void wait_retrace() {
    while (inp(0x3DA) & 8) {
    }
    while (!(inp(0x3DA) & 8)) {
    }
}

void expect_at_retrace(long k) {
    EXPECT_EQ(platform_retrace(), k);
    EXPECT_NEAR(platform_clock(), k * T, 1e-7);
}

TEST(Dac, DataCycleAdvancesAfterBlueAndWraps) {
    start_headless();
    outp(0x3C8, 254);
    const byte values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (byte v : values)
        outp(0x3C9, v);
    byte dac[768];
    platform_read_dac(dac);
    EXPECT_EQ(dac[3 * 254], 1);
    EXPECT_EQ(dac[3 * 255 + 2], 6);
    EXPECT_EQ(dac[0], 7);  // after entry 255 comes entry 0
    EXPECT_EQ(dac[2], 9);
    outp(0x3C7, 255);
    EXPECT_EQ(inp(0x3C9), 4);
    EXPECT_EQ(inp(0x3C9), 5);
    EXPECT_EQ(inp(0x3C9), 6);
    EXPECT_EQ(inp(0x3C9), 7);
    // Writing the index again starts a fresh cycle at red.
    outp(0x3C8, 10);
    outp(0x3C9, 63);
    outp(0x3C8, 11);
    outp(0x3C9, 255);  // six bits kept
    platform_read_dac(dac);
    EXPECT_EQ(dac[30], 63);
    EXPECT_EQ(dac[33], 63);
    EXPECT_EQ(dac[32], 21);  // the default's blue of entry 10 untouched
}

TEST(Dac, PowerOnAndModeSetLoadTheDefaultPalette) {
    start_headless();
    byte dac[768];
    platform_read_dac(dac);
    EXPECT_EQ(dac[3 * 1 + 2], 42);  // entry 1: dark blue
    EXPECT_EQ(dac[3 * 15], 63);     // entry 15: white
    EXPECT_FALSE(platform_graphics_mode());
    outp(0x3C8, 1);
    outp(0x3C9, 0);
    x_set_mode(0, 320);
    platform_read_dac(dac);
    EXPECT_EQ(dac[3 * 1 + 2], 42);
    EXPECT_TRUE(platform_graphics_mode());
}

// A DAC component of six bits shown as eight: its six bits on top and its
// top two repeated below, so that 0 stays black, 63 is full 255, and the 64
// levels stand evenly apart. The byte's top two bits are no part of it.
TEST(Dac, SixBitComponentsWidenToEightWithTheirTopBitsRepeated) {
    const std::pair<byte, byte> cases[] = {
        {0, 0}, {1, 4}, {15, 60}, {16, 65}, {31, 125}, {32, 130}, {42, 170}, {47, 190}, {48, 195}, {62, 251},
        {63, 255}, {64, 0}, {0x80 | 32, 130}, {255, 255},
    };
    for (const auto &[dac, shown] : cases)
        EXPECT_EQ(int{widen_dac(dac)}, int{shown}) << int{dac};
    for (int v = 1; v < 64; ++v) {
        const int step = widen_dac(static_cast<byte>(v)) - widen_dac(static_cast<byte>(v - 1));
        EXPECT_TRUE(step == 4 || step == 5) << v;
        EXPECT_NEAR(widen_dac(static_cast<byte>(v)), v * 255.0 / 63, 1.0) << v;
    }
}

TEST(Retrace, WaitReturnsAtTheStartOfTheNextRetrace) {
    start_headless();
    // At power-on retrace 0 is running: the wait lets it go.
    wait_retrace();
    expect_at_retrace(1);
    // Started at the start of a retrace: the following one.
    wait_retrace();
    expect_at_retrace(2);
    // Started mid-frame.
    dos_delay(5);
    wait_retrace();
    expect_at_retrace(3);
    // Started during a retrace, after a status read that saw the frame.
    dos_delay(14);
    EXPECT_EQ(inp(0x3DA) & 8, 0);
    dos_delay(1);  // into retrace 4
    wait_retrace();
    expect_at_retrace(5);
    // Started mid-frame right after a status read that saw the frame: the
    // bit is still clear, so the first loop ends at once.
    dos_delay(5);
    EXPECT_EQ(inp(0x3DA) & 8, 0);
    wait_retrace();
    expect_at_retrace(6);
}

TEST(Retrace, StatusBitIsSetForTheBlankingOnly) {
    start_headless();
    wait_retrace();
    EXPECT_NE(inp(0x3DA) & 8, 0);  // the retrace that the wait ended at is still running
    EXPECT_EQ(inp(0x3DA) & 8, 0);  // the further read waited for its end
    double end = platform_clock() - T;
    EXPECT_NEAR(end, T * 49 / 449, 1e-6);
}

class Flip : public ::testing::Test {
protected:
    void SetUp() override {
        start_headless();
        x_set_mode(0, 320);
        x_install_vsync_handler(1);
        x_set_triplebuffer(200);
    }
};

TEST_F(Flip, PagesAndRotation) {
    EXPECT_EQ(Page0_Offs, 0);
    EXPECT_EQ(Page1_Offs, 16000);
    EXPECT_EQ(Page2_Offs, 32000);
    EXPECT_EQ(NonVisual_Offs, 48000);
    EXPECT_EQ(VisiblePageOffs, 0);
    EXPECT_EQ(HiddenPageOffs, 16000);
    const word hidden_after[] = {32000, 0, 16000, 32000, 0};
    for (word expected : hidden_after) {
        word drawn = HiddenPageOffs;
        x_page_flip(0, 0);
        EXPECT_EQ(VisiblePageOffs, drawn);
        EXPECT_EQ(HiddenPageOffs, expected);
    }
}

TEST_F(Flip, QueuedPageIsShownAtTheNextRetraceAndASecondFlipWaitsForIt) {
    dos_delay(3);
    double before = platform_clock();
    x_page_flip(0, 0);
    EXPECT_EQ(platform_clock(), before);  // nothing pending: no wait
    EXPECT_EQ(platform_display_start(), 0);
    x_page_flip(0, 0);  // waits for the retrace that shows page 1
    expect_at_retrace(1);
    EXPECT_EQ(platform_display_start(), 16000);
    dos_delay(20);  // retrace 2 passes: page 2 shown
    EXPECT_EQ(platform_display_start(), 32000);
    x_page_flip(0, 0);  // nothing pending any more
    EXPECT_NEAR(platform_clock(), 1 * T + 0.020, 1e-6);
}

TEST_F(Flip, WaitingForTheFlipEndsWhenTheQueuedPageIsShown) {
    dos_delay(3);
    const double before = platform_clock();
    x_wait_flip();  // nothing queued: no wait
    EXPECT_EQ(platform_clock(), before);
    x_page_flip(0, 0);
    x_wait_flip();
    expect_at_retrace(1);
    EXPECT_EQ(platform_display_start(), 16000);
    x_page_flip(0, 0);  // nothing pending: no wait
    expect_at_retrace(1);
    disable_interrupts();   // the handler cannot run: no wait that would never end
    x_wait_flip();
    expect_at_retrace(1);
    enable_interrupts();
}

TEST_F(Flip, FlipHeldOffWhileInterruptsAreOff) {
    dos_delay(3);
    x_page_flip(0, 0);
    disable_interrupts();
    wait_retrace();
    wait_retrace();
    EXPECT_EQ(platform_display_start(), 0);  // two retraces passed, the handler did not run
    enable_interrupts();
    EXPECT_EQ(platform_display_start(), 0);
    x_page_flip(0, 0);  // still pending: waits for the first retrace with interrupts on
    expect_at_retrace(3);
    EXPECT_EQ(platform_display_start(), 16000);
}

TEST_F(Flip, WithoutTheHandlerFlipAndStartAddressWaitForTheRetrace) {
    x_page_flip(0, 0);
    x_remove_vsync_handler();
    x_remove_vsync_handler();  // harmless when repeated
    x_set_mode(0, 320);
    EXPECT_EQ(VisiblePageOffs | HiddenPageOffs | Page0_Offs | Page1_Offs | Page2_Offs | NonVisual_Offs, 0);
    EXPECT_EQ(platform_display_start(), 0);
    x_set_start_addr(0, 13);
    expect_at_retrace(1);
    EXPECT_EQ(platform_display_start(), 13 * 80);
    dos_delay(4);
    x_page_flip(0, 0);
    expect_at_retrace(2);
    EXPECT_EQ(platform_display_start(), 0);
    EXPECT_EQ(HiddenPageOffs, 0);
}

TEST_F(Flip, TextModeKeepsTheHandlerAndDetectionReportsTheMachine) {
    EXPECT_EQ(x_processor(), 5);
    EXPECT_EQ(x_graphics_card(), 6);
    x_text_mode();
    EXPECT_FALSE(platform_graphics_mode());
    dos_delay(3);
    x_page_flip(0, 0);
    dos_delay(20);
    EXPECT_EQ(platform_display_start(), 16000);
}

}  // namespace
