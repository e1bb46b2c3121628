# The commands of the README:
#   make run   installs what is missing, builds and starts Fennow
#   make test  installs what is missing, builds and runs every test
#   make bench builds and runs the benchmarks (bench/README.md)
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run test bench clean

all: build

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/bin/fennow

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 ctest --output-on-failure -j $(JOBS)

bench: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target bench_downloader bench_savedlist bench_streamedrar bench_startup bench_addonlisting bench_downloadlist bench_largearchive bench_rarentries bench_pagestalls bench_pagecuts bench_headerholds bench_cookieholds
	./$(BUILD_DIR)/bin/bench_downloader
	./$(BUILD_DIR)/bin/bench_savedlist
	./$(BUILD_DIR)/bin/bench_streamedrar
	./$(BUILD_DIR)/bin/bench_startup
	./$(BUILD_DIR)/bin/bench_addonlisting
	./$(BUILD_DIR)/bin/bench_downloadlist
	./$(BUILD_DIR)/bin/bench_largearchive
	./$(BUILD_DIR)/bin/bench_rarentries
	./$(BUILD_DIR)/bin/bench_pagestalls
	./$(BUILD_DIR)/bin/bench_pagecuts
	./$(BUILD_DIR)/bin/bench_headerholds
	./$(BUILD_DIR)/bin/bench_cookieholds

clean:
	rm -rf $(BUILD_DIR)
