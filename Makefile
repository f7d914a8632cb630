# The two commands of the README. Each one installs what is missing, configures and builds.
#   make run   - builds and starts the assistant
#   make test  - builds and runs every test, then the sanitized tests
BUILD_DIR ?= build
# The sanitized tests build only what they run, each sanitizer in a folder of its own.
ASAN_BUILD_DIR ?= build-asan
TSAN_BUILD_DIR ?= build-tsan
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-asan test-tsan bench clean

all: build

deps:
	@mkdir -p $(BUILD_DIR)
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/src/vask $(ARGS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-asan test-tsan

# The tests labelled "sanitized" (the fuzz replays, the lifetime tests) under AddressSanitizer
# and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DVASK_SANITIZE=address,undefined
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS) --target sanitized_tests
	cd $(ASAN_BUILD_DIR) && ctest -L sanitized --output-on-failure -j $(JOBS)

# The tests labelled "sanitized" (the loopback cloud tests, the lifetime tests) under
# ThreadSanitizer.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD_DIR) -G Ninja -DVASK_SANITIZE=thread
	cmake --build $(TSAN_BUILD_DIR) -j $(JOBS) --target sanitized_tests
	cd $(TSAN_BUILD_DIR) && ctest -L sanitized --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(TSAN_BUILD_DIR)
