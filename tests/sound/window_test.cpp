// The window's sound: played through SDL's dummy card where the machine has
// no real one, and with no card at all the show plays on, silent, saying so
// once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mod_file.h"
#include "test_support.h"

namespace {

TEST(SoundWindow, TheShowPlaysWithACardAndWithoutOne) {
    const std::string dir = make_temp_dir("soundwindow");
    write_file(dir + "/m.mod", mod_bytes({.patterns = 1, .click_row = 3, .tone = true}));
    const std::string run = std::string("--data '") + KALVORA_DATA_DIR + "' --music m.mod --keys m@0.5,m@0.7,esc@1 --sums 3";
    const struct {
        const char *driver;
        bool card;
    } cases[] = {{"dummy", true}, {"no-such-card", false}};
    for (const auto &c : cases) {
        const RunResult r = run_kalvora(run, dir, std::string("SDL_AUDIODRIVER=") + c.driver);
        EXPECT_EQ(r.status, 0) << c.driver << ": " << r.err;
        EXPECT_NE(r.out.find("\n"), std::string::npos) << "the show played";
        const size_t said = r.err.find("kalvora: no sound device (");
        EXPECT_EQ(said != std::string::npos, !c.card) << r.err;
        if (said != std::string::npos) {
            EXPECT_NE(r.err.find("; the show plays silent\n", said), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("no sound device", said + 20), std::string::npos) << "said once: " << r.err;
        }
    }
    std::filesystem::remove(dir + "/m.mod");
}

}  // namespace
