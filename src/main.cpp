// The assistant's program entry. The application shell is not built yet, so the program reports
// that it cannot start, in the one-line fatal format that start-up failures use.
#include <cstdio>

int main() {
  std::fputs("VASK_ZELK2_LAUNCH_FAILED code=launch_unavailable detail=the application shell is not built yet\n",
             stderr);
  return 1;
}
