# make run [ARGS=<file>]  install what is missing, build, start the desktop application (without
#                         ARGS on the example measurement the build generates)
# make test               install what is missing, build, run every test
# make test-asan          core tests under AddressSanitizer + UndefinedBehaviorSanitizer
# make bench              build and run the benchmarks
# make fuzz               run each fuzzer for a bounded time (clang)
# make package            build the Debian package build/vadora_<version>_amd64.deb
# make install [PREFIX=/usr/local]  install under PREFIX (DESTDIR as usual)

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
ARGS       ?=
PREFIX     ?= /usr/local
# Extra options for configuring $(BUILD) (CI: -DVADORA_WERROR=ON).
CMAKE_FLAGS ?=
# The recipe reads ARGS from its environment, so a file name with spaces or parentheses
# ("Group8 (b)_0.mmt") reaches the program whole.
export ARGS
FUZZ_SECONDS ?= 60

.PHONY: all deps build run test test-asan bench fuzz package install clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Without ARGS the window opens the example measurement the build generates. ARGS naming one
# existing file or folder is passed as it stands; otherwise it is split as the shell would (quote
# each name: ARGS='"a b.mat" "c d.mat"').
run: build
	@if [ -z "$$ARGS" ]; then exec "$(BUILD)/src/app/vadora" "$(BUILD)/example/synthetic.mmt"; \
	elif [ -e "$$ARGS" ]; then exec "$(BUILD)/src/app/vadora" "$$ARGS"; \
	else eval exec '"$(BUILD)/src/app/vadora"' "$$ARGS"; fi

package: build
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/vadora_*_amd64.deb

install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVADORA_SANITIZE=ON \
	  -DVADORA_BUILD_APP=OFF -DVADORA_BUILD_BENCH=OFF

test-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_* $(BUILD)/bench/gui_bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; $$b; done

$(FUZZ_BUILD)/build.ninja:
	scripts/install-deps --fuzz
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVADORA_FUZZ=ON -DVADORA_BUILD_APP=ON -DVADORA_BUILD_BENCH=OFF

# Each fuzzer runs FUZZ_SECONDS from seeds: small synthetic inputs, the regression inputs of
# faults found before, and the shared data files. A single allocation above 512 MB (or more than
# 2 GB in all) from an input of at most 1 MB is a fault: memory out of proportion to the input.
# The window's fuzzer does not count leaks (Qt keeps some of its allocations until exit).
FUZZERS ?= pd0 mmt process mat sontek saved saved_window
fuzz: $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/fuzz-seeds $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/src/cli/vadora-cli
	@status=0; for f in $(FUZZERS); do \
	  echo "== fuzz_$$f for $(FUZZ_SECONDS) s"; \
	  leaks=1; [ $$f = saved_window ] && leaks=0; \
	  ASAN_OPTIONS=detect_leaks=$$leaks $(FUZZ_BUILD)/fuzz/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -detect_leaks=$$leaks \
	    -malloc_limit_mb=512 -timeout=10 -max_len=1048576 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/crash-$$f- $(FUZZ_BUILD)/corpus/$$f > $(FUZZ_BUILD)/fuzz_$$f.log 2>&1 || status=1; \
	  grep -E "stat::number_of_executed_units|ERROR|SUMMARY|Done" $(FUZZ_BUILD)/fuzz_$$f.log; \
	done; exit $$status

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
