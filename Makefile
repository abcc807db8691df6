# Entry points: `make run` and `make test` set up everything they need on a
# fresh Debian 12 machine (through scripts/install-deps.sh, which uses apt).
BUILD      ?= build
BUILD_SAN  ?= build-sanitize
BUILD_WIN  ?= build-win
WERROR     ?= OFF
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
TEST_FUZZ_SECONDS ?= 15
# Debian's own python3, which has the PIL and numpy that install-deps.sh installs.
PYTHON     ?= /usr/bin/python3
# Where `make install` puts the program; the program looks for its data under it.
PREFIX     ?= /usr/local
CMAKE_ARGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHARVEIL_WERROR=$(WERROR)

.PHONY: all deps build build-sanitize windows run install deb test test-unit test-sanitize test-fuzz test-windows \
        bench bench-soak bench-cpu bench-photos bench-convert-time bench-photo-show bench-hostile assets fuzz clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize: deps
	cmake -S . -B $(BUILD_SAN) $(CMAKE_ARGS) -DCHARVEIL_SANITIZE=ON -DCHARVEIL_BENCH=OFF
	cmake --build $(BUILD_SAN) -j $(JOBS)

# Windows: charveil.scr, charveil-tool.exe, charveil-windows.zip and
# charveil-setup.exe in $(BUILD_WIN), cross-built with mingw-w64 against
# libraries cross-built from Debian's sources (kept in $(BUILD_WIN)/deps
# between runs); the programs' icon is drawn by the Linux build's
# charveil-tool. -O2 as on Linux: at -O3 this GCC warns falsely inside its
# own library code.
windows: deps build
	JOBS=$(JOBS) scripts/windows-libs.sh $(BUILD_WIN)/deps
	cmake -S . -B $(BUILD_WIN) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DCHARVEIL_WERROR=$(WERROR) \
	  -DCHARVEIL_BENCH=OFF -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_FIND_ROOT_PATH=$(abspath $(BUILD_WIN))/deps/prefix \
	  -DCHARVEIL_LINUX_TOOL=$(abspath $(BUILD))/tools/charveil-tool
	cmake --build $(BUILD_WIN) -j $(JOBS)

run: build
	cd assets && ../$(BUILD)/charveil

# The installed data folder is fixed when the build is configured, so both reconfigure the prefix first
# (only the program's entry is rebuilt when it changes).
install: deps
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD)

# $(BUILD)/charveil_<version>_amd64.deb, installing under /usr.
deb: deps
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

test-unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS) -LE 'e2e|install'

# A short run of every fuzzer on top of the tests; `make fuzz` runs longer.
test-fuzz: deps
	fuzz/run.sh $(TEST_FUZZ_SECONDS)

# The Windows programs and the core's tests under Wine, on a private X server
# with a Wine prefix made for this run; the test data comes from the Linux tool.
test-windows: windows build
	/usr/bin/python3 tests/windows/wine_session.py --prefix $(BUILD_WIN)/wine-prefix -- \
	  ctest --test-dir $(BUILD_WIN) --output-on-failure

test: test-unit test-sanitize test-fuzz test-windows

bench: build
	$(BUILD)/bench/charveil_bench

# The show headless for a million ticks over 50 pictures: memory and time per tick.
bench-soak: build
	$(PYTHON) bench/soak.py --soak $(BUILD)/bench/charveil_soak --tool $(BUILD)/tools/charveil-tool

# charveil's CPU (program + X server) next to three text screensavers, each on its own Xvfb.
bench-cpu: build
	$(PYTHON) bench/cpu-vs-peers --charveil $(BUILD)/charveil

# charveil-tool convert on PHOTOS photos it makes (24 MP JPEGs, 12 MP PNGs): photos per second, peak memory.
PHOTOS ?= 20
bench-photos: build
	$(PYTHON) bench/photo-convert --tool $(BUILD)/tools/charveil-tool --font assets/f001.fnt --count $(PHOTOS)

# The distance method against the pixel method, each photo as a whole process: seconds per photo, their ratio,
# peak memory; 24 MP and 1 MP JPEGs, 12 MP and 24 MP PNGs; the 128x64 and 240x90 grids; every core and one.
# OLD=PATH times an earlier build's charveil-tool in turn with this one.
bench-convert-time: build
	$(PYTHON) bench/photo-convert --tool $(BUILD)/tools/charveil-tool --font assets/f001.fnt --methods \
	  $(if $(OLD),--old $(OLD))

# Hostile photos (a decoder bomb, a huge drawing, a HEIC claiming 12000 x 12000): CPU and peak memory of each.
bench-hostile: build
	$(PYTHON) bench/hostile-photos --tool $(BUILD)/tools/charveil-tool --font assets/f001.fnt

# Photos: start to the first photo ready (cold cache, one core), conversions per second, the show's peak
# memory with photos and without, and the search of 10,000 files.
bench-photo-show: build
	$(PYTHON) bench/photos.py --charveil $(BUILD)/charveil --tool $(BUILD)/tools/charveil-tool \
	  --bench $(BUILD)/bench/charveil_bench

assets: build
	assets/src/make-assets.sh $(BUILD)/tools/charveil-tool

fuzz: deps
	fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_WIN) build-fuzz
