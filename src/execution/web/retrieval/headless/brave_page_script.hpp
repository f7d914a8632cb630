// The script evaluated in the rendered result page on every poll: it reads the page's result
// cards (web cards and one block of local places, site links left out) and returns one JSON text
// describing the page.
#pragma once

#include <string>

namespace vask::execution::web::retrieval {

// The script, built once; identical on every poll.
const std::string& brave_page_script();

}  // namespace vask::execution::web::retrieval
