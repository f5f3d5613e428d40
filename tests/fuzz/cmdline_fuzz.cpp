// Arbitrary bytes as a command line, words split at NUL bytes, and as a
// settings file over it: each parse must end, and a reason it gives is one
// line of printable text.
#include <cstdint>
#include <string>
#include <vector>

#include "front/cmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::vector<std::string> words{"kalvora"};
    std::string word;
    for (std::size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    CommandLine command;
    std::string error;
    const auto check = [&] {
        for (unsigned char c : error)
            if (c < 32 || c == 127)
                __builtin_trap();
    };
    if (!parse_command_line(static_cast<int>(words.size()), argv.data(), &command, &error))
        check();
    else if (!apply_settings(std::string(reinterpret_cast<const char *>(data), size), "k.conf", &command, &error))
        check();
    return 0;
}
