# Velorn: `make run` sets up, builds and launches the app; `make test` sets up, builds and runs every test.
SHELL := /bin/bash
BUILD_DIR ?= build
HOST_BUILD := $(BUILD_DIR)/host
# `make host` also builds velorn-updates: the program trusting the end-to-end test key as its
# update-signing key, for the self-update flows.
UPDATER_TEST_PUBKEY = $(shell node -p 'require("./e2e/fixtures/update-signing-test-key.json").publicKey')
JOBS ?= $(shell nproc)
API_ORIGIN ?= http://127.0.0.1:4000
DEVSERVER_PORT ?= 4000

.PHONY: all deps web host app run test test-host test-web test-e2e test-under-load bench clean

all: host

deps:
	scripts/install-deps.sh

web: deps
	VELORN_API_ORIGIN=$(API_ORIGIN) npm run build -w web

host: web
	cmake -S host -B $(HOST_BUILD) -DVELORN_API_ORIGIN=$(API_ORIGIN) -DBUILD_TESTING=ON -DVELORN_TEST_AUTOMATION=ON \
	  -DVELORN_UPDATER_TEST_PUBKEY=$(UPDATER_TEST_PUBKEY) >/dev/null
	cmake --build $(HOST_BUILD) -j $(JOBS)

# The program alone: no tests, fuzz targets or benchmarks, and no automation.
app: web
	cmake -S host -B $(HOST_BUILD) -DVELORN_API_ORIGIN=$(API_ORIGIN) -DBUILD_TESTING=OFF -DVELORN_TEST_AUTOMATION=OFF \
	  -DVELORN_UPDATER_TEST_PUBKEY= >/dev/null
	cmake --build $(HOST_BUILD) -j $(JOBS) --target velorn

run: app
	scripts/run-app.sh $(HOST_BUILD)/velorn $(DEVSERVER_PORT)

test: host
	$(MAKE) --no-print-directory test-host test-web test-e2e

test-host:
	scripts/with-session.sh ctest --test-dir $(HOST_BUILD) --output-on-failure -j $(JOBS) --timeout 300

test-web:
	npm run typecheck --workspaces --if-present
	npm run test --workspaces --if-present

test-e2e:
	VELORN_HOST_BINARY=$(abspath $(HOST_BUILD)/velorn) VELORN_UPDATER_HOST_BINARY=$(abspath $(HOST_BUILD)/velorn-updates) \
	  VELORN_API_ORIGIN=$(API_ORIGIN) scripts/with-session.sh npm run e2e -w e2e

# Hunts tests that count on timing before a busy CI machine finds them: every Vitest suite five times,
# then the end-to-end suite twice, each with one busy loop per core beside it. Logs of failed runs are
# kept under $(BUILD_DIR)/under-load. Pin it to try a smaller machine: `taskset -c 0-4 make test-under-load`.
test-under-load: host
	status=0; \
	scripts/under-load.sh --runs 5 --log $(BUILD_DIR)/under-load/unit -- npm run test --workspaces --if-present || status=1; \
	scripts/under-load.sh --runs 2 --log $(BUILD_DIR)/under-load/e2e -- $(MAKE) --no-print-directory test-e2e || status=1; \
	exit $$status

bench: host
	@if [ -x bench/run ]; then bench/run; else echo "no benchmarks yet"; fi

clean:
	rm -rf $(BUILD_DIR) web/dist
