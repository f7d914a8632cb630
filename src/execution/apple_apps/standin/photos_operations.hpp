// The photos operations of the automation program on the pictures folder: the image and video
// files under it (at most 8 folders deep, at most 20,000 entries looked at, no link followed),
// newest first; and an album, which is a new folder at its top.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/standin/standin_failure.hpp"

namespace vask::execution::apple_apps::standin {

// At most `max_photos` rows of id (the path relative to the folder), file name, modification
// time and favorite ("false": the files carry no such mark). A missing folder holds no photos.
StandinResult<std::string> read_photos(const contracts::resolved::PhotosRead& request,
                                       const std::filesystem::path& pictures);

// Whether `title` can name a folder: one plain path component ("/" and NUL excluded, not "." or
// "..", 1 to 255 bytes).
bool is_plain_folder_name(std::string_view title);

// Makes the album folder and checks it is there; answers its name. Errors, before anything is
// created: "photo album title invalid", "photo album already exists".
StandinResult<std::string> create_album(const contracts::resolved::PhotosCreateAlbum& request,
                                        const std::filesystem::path& pictures);

}  // namespace vask::execution::apple_apps::standin
