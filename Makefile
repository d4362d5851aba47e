# The two commands a newcomer needs: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: deps configure build program run test bench sanitize clean format

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

configure: deps $(BUILD)/build.ninja

# The program and the tests; benchmarks only under `make bench`.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

program: configure
	cmake --build $(BUILD) -j $(JOBS) --target tavelund

run: program
	@bash scripts/run

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target tavelund benches
	@bash scripts/bench $(BUILD)

# The whole suite (every test program and the browser tests) under AddressSanitizer and
# UndefinedBehaviorSanitizer in a build of its own; any report fails it (scripts/sanitize-test).
SANITIZE_BUILD ?= build-sanitize
sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DTAVELUND_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@bash scripts/sanitize-test $(SANITIZE_BUILD) $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

clean:
	rm -rf $(BUILD)
