# Two entry points: `make run` opens the app, `make test` runs every suite.
# Both install what is missing first (scripts/deps.sh), so a fresh Debian machine needs nothing else.

BUILD      ?= build
TEST_BUILD ?= build-test
SAN_BUILD  ?= build-san
# Inputs per fuzz target in `make test` (about a minute for all of them on two cores).
FUZZ_RUNS  ?= 50000
# A second configuration that `make test` compiles too, so that a build type other
# than the default cannot stop compiling unseen.
RELEASE_BUILD ?= build-release
RELEASE_CC    ?= gcc
RELEASE_CXX   ?= g++
JOBS       ?= $(shell nproc)
HAVE_FRONTEND := $(wildcard frontend/package.json)
HAVE_BRIX     := $(wildcard devstack/brix/package.json)
HAVE_CLAIM_SERVICE := $(wildcard devstack/claim-service/package.json)
HAVE_E2E      := $(wildcard e2e/package.json)
DIST := $(if $(HAVE_FRONTEND),$(CURDIR)/frontend/dist,$(CURDIR)/tests/fixtures/frontend)

.PHONY: all deps frontend brix claim-service build build-test build-release build-san run test test-cpp test-asan test-fuzz test-frontend test-brix test-claim-service test-browser test-e2e clean

all: build

deps:
	@scripts/deps.sh

frontend: deps
ifneq ($(HAVE_FRONTEND),)
	cd frontend && npm run --silent build
endif

brix: deps
ifneq ($(HAVE_BRIX),)
	cd devstack/brix && npm run --silent build
endif

claim-service: deps
ifneq ($(HAVE_CLAIM_SERVICE),)
	cd devstack/claim-service && npm run --silent build
endif

build: frontend
	cmake -S . -B $(BUILD) -DQUILLORY_FRONTEND_DIST=$(DIST) -DQUILLORY_WEBDRIVER=OFF >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

# Tests use a build of their own with WebDriver automation allowed, for the full-app tests.
build-test: frontend
	cmake -S . -B $(TEST_BUILD) -DQUILLORY_FRONTEND_DIST=$(DIST) -DQUILLORY_WEBDRIVER=ON >/dev/null
	cmake --build $(TEST_BUILD) -j$(JOBS)

# Release build of the shell and its tests (against the small test front end); compiled, not run.
build-release: deps
	CC=$(RELEASE_CC) CXX=$(RELEASE_CXX) cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(RELEASE_BUILD) -j$(JOBS)

# The C++ again, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# (cmake/Sanitizers.cmake), with the fuzz targets (fuzz/) in the same build.
build-san: frontend
	cmake -S . -B $(SAN_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	  "-DCMAKE_C_FLAGS_DEBUG=-g -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" -DQUILLORY_SANITIZE=ON -DQUILLORY_FUZZ=ON \
	  -DQUILLORY_FRONTEND_DIST=$(DIST) -DQUILLORY_WEBDRIVER=ON >/dev/null
	cmake --build $(SAN_BUILD) -j$(JOBS)

run: build brix claim-service
	scripts/run.sh $(BUILD)

# The stand-in back end and the claim-service sandbox are built before any suite: the full-app
# tests start both.
test: build-test build-release build-san brix claim-service
	$(MAKE) --no-print-directory test-cpp test-asan test-fuzz test-brix test-claim-service test-frontend test-browser test-e2e

test-cpp:
	ctest --test-dir $(TEST_BUILD) -L unit --output-on-failure -j$(JOBS)
	xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir $(TEST_BUILD) -L xvfb --output-on-failure

# Any sanitizer report ends the test process with a failure. In the engine suite
# the leak checker unwinds fully, so that the suppressions for what the system's
# font, accessibility and script-engine libraries keep can match.
ASAN_BASE = halt_on_error=1:abort_on_error=1:detect_leaks=1
SAN_ENV = UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp
test-asan:
	$(SAN_ENV) ASAN_OPTIONS=$(ASAN_BASE) ctest --test-dir $(SAN_BUILD) -L unit --output-on-failure -j$(JOBS)
	$(SAN_ENV) ASAN_OPTIONS=$(ASAN_BASE):fast_unwind_on_malloc=0 \
	  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir $(SAN_BUILD) -L xvfb --output-on-failure

test-fuzz:
	FUZZ_JOBS=$(JOBS) fuzz/run.sh $(SAN_BUILD) $(FUZZ_RUNS)

test-brix:
ifneq ($(HAVE_BRIX),)
	cd devstack/brix && npm test
endif

test-claim-service:
ifneq ($(HAVE_CLAIM_SERVICE),)
	cd devstack/claim-service && npm test
endif

test-frontend:
ifneq ($(HAVE_FRONTEND),)
	cd frontend && npm test
endif

test-browser:
ifneq ($(HAVE_FRONTEND),)
	cd frontend && npm run test:browser
endif

test-e2e:
ifneq ($(HAVE_E2E),)
	cd e2e && QUILLORY_BIN=$(CURDIR)/$(TEST_BUILD)/quillory xvfb-run -a -s "-screen 0 1280x1024x24" npm test
endif

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(RELEASE_BUILD) $(SAN_BUILD) frontend/dist devstack/brix/dist devstack/claim-service/dist
