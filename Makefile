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
# Compile jobs given to cmake --build; empty inside `make test`, where the builds share make's pool.
CMAKE_JOBS ?= -j$(JOBS)
HAVE_FRONTEND := $(wildcard frontend/package.json)
HAVE_BRIX     := $(wildcard devstack/brix/package.json)
HAVE_CLAIM_SERVICE := $(wildcard devstack/claim-service/package.json)
HAVE_E2E      := $(wildcard e2e/package.json)
DIST := $(if $(HAVE_FRONTEND),$(CURDIR)/frontend/dist,$(CURDIR)/tests/fixtures/frontend)

.PHONY: all deps frontend brix claim-service build build-test build-release build-san run test test-cpp test-asan test-fuzz test-frontend test-brix test-claim-service test-browser test-browser-engine test-browser-screens test-e2e roads clean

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
	+cmake --build $(BUILD) $(CMAKE_JOBS)

# Tests use a build of their own with WebDriver automation allowed, for the full-app tests.
build-test: frontend
	@$(MAKE) --no-print-directory build-test-only

# Release build of the shell and its tests (against the small test front end); compiled, not run.
build-release: deps
	@$(MAKE) --no-print-directory build-release-only

# The C++ again, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# (cmake/Sanitizers.cmake), with the fuzz targets (fuzz/) in the same build.
build-san: frontend
	@$(MAKE) --no-print-directory build-san-only

# The three build folders without their prerequisites: `make test` builds the front end once, then
# these side by side, sharing one pool of $(JOBS) compile jobs (CMAKE_JOBS is empty there, so each
# compiler run takes its place in the shared pool).
build-test-only:
	cmake -S . -B $(TEST_BUILD) -DQUILLORY_FRONTEND_DIST=$(DIST) -DQUILLORY_WEBDRIVER=ON >/dev/null
	+cmake --build $(TEST_BUILD) $(CMAKE_JOBS)

build-release-only:
	CC=$(RELEASE_CC) CXX=$(RELEASE_CXX) cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	+cmake --build $(RELEASE_BUILD) $(CMAKE_JOBS)

build-san-only:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	  "-DCMAKE_C_FLAGS_DEBUG=-g -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" -DQUILLORY_SANITIZE=ON -DQUILLORY_FUZZ=ON \
	  -DQUILLORY_FRONTEND_DIST=$(DIST) -DQUILLORY_WEBDRIVER=ON >/dev/null
	+cmake --build $(SAN_BUILD) $(CMAKE_JOBS)

run: build brix claim-service
	scripts/run.sh $(BUILD)

# `make test`: the set-up and the front-end, stand-in and sandbox builds, then every build and suite
# at once where they share nothing, in $(JOBS) job slots. Each runs through scripts/suite.sh: its
# output goes to $(TEST_LOGS)/NAME.log and is printed in one piece, followed by a line naming the
# suite and its result, when it ends. A failing suite does not stop the others (the arrows below
# order the work; they do not make a suite wait for another's success). The closing table lists
# every suite with its result and time; the exit status is non-zero if any failed.
#
#   build-test ──┬─ test-cpp                      build-san ─── test-asan ─── test-fuzz
#                ├─ test-e2e (after the sandbox's own suite, which rebuilds the sandbox it starts)
#                └─ build-release (after build-test, whose suites take longest, so it gets the cores first)
#   test-brix ─ test-claim-service ─┬─ test-frontend
#                                   ├─ test-browser-engine  (the browser suite in two halves, each with
#                                   └─ test-browser-screens  its own build, stand-in and browsers)
#
# Suites that run several processes of their own (ctest, vitest, the fuzzers) take SUITE_JOBS each.
export TEST_LOGS ?= test-logs
SUITE_JOBS ?= $(shell j=$$(( $(JOBS) / 2 )); [ $$j -ge 1 ] && echo $$j || echo 1)
SUITE = scripts/suite.sh
# The compiles run at a lower priority: the suites that run beside them (browsers, the app under
# Xvfb) then keep their pace, and the compilers take whatever is left.
NICE = nice -n 10

test: deps
	@rm -rf $(TEST_LOGS) && mkdir -p $(TEST_LOGS)
	@$(MAKE) --no-print-directory frontend brix claim-service
	@status=0; $(MAKE) --no-print-directory -j$(JOBS) test-suites CMAKE_JOBS= CTEST_JOBS=$(SUITE_JOBS) \
	  FUZZ_JOBS=$(SUITE_JOBS) VITEST_WORKERS=$(SUITE_JOBS) || status=$$?; \
	  echo "===== make test: every suite (result, time)"; cat $(TEST_LOGS)/summary 2>/dev/null; \
	  if grep -q FAILED $(TEST_LOGS)/summary 2>/dev/null; then status=1; fi; \
	  if [ $$status -ne 0 ]; then echo "===== make test FAILED: the suites marked FAILED above; their logs are in $(TEST_LOGS)/"; fi; \
	  exit $$status

.PHONY: test-suites s-build-test s-build-release s-build-san s-test-cpp s-test-e2e s-test-asan s-test-fuzz \
  s-test-brix s-test-claim-service s-test-frontend s-test-browser-engine s-test-browser-screens build-test-only build-release-only build-san-only
test-suites: s-build-release s-test-cpp s-test-e2e s-test-fuzz s-test-frontend s-test-browser-engine s-test-browser-screens
s-build-test:
	-@$(SUITE) build-test $(NICE) $(MAKE) --no-print-directory build-test-only
s-build-release: | s-build-test
	-@$(SUITE) build-release $(NICE) $(MAKE) --no-print-directory build-release-only
s-build-san:
	-@$(SUITE) build-san $(NICE) $(MAKE) --no-print-directory build-san-only
s-test-cpp: s-build-test
	-@$(SUITE) test-cpp $(MAKE) --no-print-directory test-cpp
s-test-e2e: s-build-test | s-test-claim-service
	-@$(SUITE) test-e2e $(MAKE) --no-print-directory test-e2e
s-test-asan: s-build-san
	-@$(SUITE) test-asan $(MAKE) --no-print-directory test-asan
s-test-fuzz: s-test-asan
	-@$(SUITE) test-fuzz $(MAKE) --no-print-directory test-fuzz
s-test-brix:
	-@$(SUITE) test-brix $(MAKE) --no-print-directory test-brix
s-test-claim-service: s-test-brix
	-@$(SUITE) test-claim-service $(MAKE) --no-print-directory test-claim-service
s-test-frontend: s-test-claim-service
	-@$(SUITE) test-frontend $(MAKE) --no-print-directory test-frontend
s-test-browser-engine: s-test-claim-service
	-@$(SUITE) test-browser-engine $(MAKE) --no-print-directory test-browser-engine
s-test-browser-screens: s-test-claim-service
	-@$(SUITE) test-browser-screens $(MAKE) --no-print-directory test-browser-screens

# Suites that bind fixed loopback ports (the engine tests under Xvfb take 127.0.0.1:4100 and :8080,
# the full-app tests :4000 and :4100) run in a network namespace of their own (scripts/own-net.sh),
# with the virtual display started inside it, so that a running app or another checkout's tests on
# the same computer do not get in their way.
OWN_NET = scripts/own-net.sh
XVFB = xvfb-run -a -s "-screen 0 1280x1024x24"
CTEST_JOBS ?= $(JOBS)

test-cpp:
	ctest --no-tests=error --test-dir $(TEST_BUILD) -L unit --output-on-failure -j$(CTEST_JOBS)
	$(OWN_NET) $(XVFB) ctest --no-tests=error --test-dir $(TEST_BUILD) -L xvfb --output-on-failure

# Any sanitizer report ends the test process with a failure. In the engine suite
# the leak checker unwinds fully, so that the suppressions for what the system's
# font, accessibility and script-engine libraries keep can match; the one report
# of the undefined-behaviour checks to ignore is in tests/sanitizer/ubsan.supp.
ASAN_BASE = halt_on_error=1:abort_on_error=1:detect_leaks=1
SAN_ENV = UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$(CURDIR)/tests/sanitizer/ubsan.supp \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp
test-asan:
	$(SAN_ENV) ASAN_OPTIONS=$(ASAN_BASE) ctest --no-tests=error --test-dir $(SAN_BUILD) -L unit --output-on-failure -j$(CTEST_JOBS)
	$(SAN_ENV) ASAN_OPTIONS=$(ASAN_BASE):fast_unwind_on_malloc=0 \
	  $(OWN_NET) $(XVFB) ctest --no-tests=error --test-dir $(SAN_BUILD) -L xvfb --output-on-failure

FUZZ_JOBS ?= $(JOBS)
test-fuzz:
	FUZZ_JOBS=$(FUZZ_JOBS) fuzz/run.sh $(SAN_BUILD) $(FUZZ_RUNS)

test-brix:
ifneq ($(HAVE_BRIX),)
	cd devstack/brix && npm test
endif

test-claim-service:
ifneq ($(HAVE_CLAIM_SERVICE),)
	cd devstack/claim-service && npm test
endif

VITEST_WORKERS ?=
test-frontend:
ifneq ($(HAVE_FRONTEND),)
	cd frontend && npm test$(if $(VITEST_WORKERS), -- --maxWorkers=$(VITEST_WORKERS))
endif

test-browser:
ifneq ($(HAVE_FRONTEND),)
	cd frontend && npm run test:browser
endif

# The same browser suite in two halves that share nothing (each run builds the front end into a
# folder of its own and starts its own stand-in and sandboxes on free ports), so `make test` can run
# them side by side: the engine's tests, and every other screen's.
BROWSER_ENGINE = tests/browser/engine
test-browser-engine:
ifneq ($(HAVE_FRONTEND),)
	cd frontend && npm run test:browser -- $(BROWSER_ENGINE)/
endif
test-browser-screens:
ifneq ($(HAVE_FRONTEND),)
	cd frontend && npm run test:browser -- --exclude '$(BROWSER_ENGINE)/**'
endif

# Claimants' roads through a filling run, each made from a seed (the browser harness against the
# sandbox): SEEDS of them from ROADS_FROM on, or the seeds ROADS names ("7 12"; one named seed is
# replayed with its steps printed), ROADS_JOBS at a time. Prints each failing seed's road and how to
# replay it.
SEEDS      ?= 50
ROADS_FROM ?= 1000
ROADS      ?=
ROADS_JOBS ?= 4
roads:
ifneq ($(HAVE_FRONTEND),)
	cd frontend && QUILLORY_ROADS="$(ROADS)" QUILLORY_ROAD_SEEDS=$(SEEDS) QUILLORY_ROAD_FROM=$(ROADS_FROM) \
	  npx vitest run --config vitest.browser.config.ts tests/browser/engine/roads.test.ts --maxConcurrency=$(ROADS_JOBS)
endif

# The full-app files run side by side, each in a network namespace and on a virtual display of its
# own (scripts/e2e-lanes.sh), E2E_JOBS at a time.
E2E_JOBS ?= 3
test-e2e:
ifneq ($(HAVE_E2E),)
	cd e2e && QUILLORY_BIN=$(CURDIR)/$(TEST_BUILD)/quillory E2E_JOBS=$(E2E_JOBS) ../scripts/e2e-lanes.sh
endif

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(RELEASE_BUILD) $(SAN_BUILD) $(TEST_LOGS) frontend/dist devstack/brix/dist devstack/claim-service/dist
