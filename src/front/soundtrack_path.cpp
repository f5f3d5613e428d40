#include "front/soundtrack_path.h"

#include <sys/stat.h>

#include "platform/dos.h"
#include "show/show_check.h"

std::string soundtrack_path(const CommandLine &command, const ShowFile *show, const std::string &show_file,
                            bool *own) {
    *own = false;
    if (!command.music_file.empty())
        return command.music_file;
    if (show && show->music[0])
        return MusicFilePath(show->music, show_file);
    if (show || !command.scene_file.empty())
        return "";
    // Without a data directory the show's files are the working folder's
    // (the page's are), its soundtrack too.
    struct stat st;
    const char *name = BuiltInShow().music;
    const std::string path = dos_data_folder().empty() ? name : dos_data_folder() + "/" + name;
    *own = true;
    return stat(path.c_str(), &st) == 0 ? path : "";   // a data directory without it: the show is silent
}
