// The music operations of the automation program on the desktop's media players, through MPRIS
// over GDBus: the playing org.mpris.MediaPlayer2.* player of the session bus, else the first by
// name. Play and pause are polled until the player shows their effect.
#pragma once

#include <chrono>
#include <string>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/standin/standin_failure.hpp"

namespace vask::execution::apple_apps::standin {

// How long play and pause wait for the player to show their effect.
inline constexpr std::chrono::seconds kMusicSettleLimit{5};

// One row: the playback status in lower case, the current track's "mpris:trackid",
// "xesam:title" and "xesam:artist" (its artists joined by ", "); "" for what the player lacks.
// Error: no bus or no player ("music player unavailable", exit 69).
StandinResult<std::string> read_music();

// Makes the track `persistentId` current (TrackList.GoTo, or Play when it is current already)
// and waits until it plays. Errors: "music track binding not unique" (not an object path, or the
// player refuses it), "music track mismatch", "music play failed", no player (exit 69).
StandinResult<std::string> play_music(const contracts::resolved::MusicPlay& request);

// Pauses the player and waits until it no longer plays; answers "paused". Errors: "music pause
// failed", no player (exit 69).
StandinResult<std::string> pause_music(const contracts::resolved::MusicPause& request);

}  // namespace vask::execution::apple_apps::standin
