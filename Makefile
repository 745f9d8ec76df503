# タマリノ: `make run` builds and starts the app, `make test` runs every test.
# Both install what is missing first (apt and npm packages).

BUILD      := build
HOST_BUILD := $(BUILD)/host
WIN_BUILD  := $(BUILD)/windows
PAGE_OUT   := $(BUILD)/page/index.html
JOBS       ?= 2

.PHONY: all setup page host windows run test test-page test-host test-windows package \
	test-package bench bench-host bench-actions clean format

all: host

setup:
	@scripts/setup.sh

page: setup
	node page/build.mjs

host: page
	cmake -S . -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTMR_PAGE_FILE=$(abspath $(PAGE_OUT)) >/dev/null
	cmake --build $(HOST_BUILD) -j $(JOBS)

# The Windows program, cross-built: build/windows/tamarino.exe and the installer
# build/windows/tamarino-setup.exe, with the host's tests as Windows programs beside them.
# Boost comes from Debian's headers, offered alone: all of /usr/include would shadow mingw's own.
windows: page
	mkdir -p $(WIN_BUILD)/boost-include && ln -sfn /usr/include/boost $(WIN_BUILD)/boost-include/boost
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/mingw-w64.cmake) \
	  -DCMAKE_BUILD_TYPE=Release -DTMR_PAGE_FILE=$(abspath $(PAGE_OUT)) \
	  -DTMR_BOOST_INCLUDE=$(abspath $(WIN_BUILD)/boost-include) >/dev/null
	cmake --build $(WIN_BUILD) -j $(JOBS)

# Without a display (a server, a container) the app runs on a virtual one, so it still starts.
run: host
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then $(HOST_BUILD)/host/tamarino; \
	else echo "no display: starting on a virtual X server (xvfb-run)"; \
	xvfb-run -a -s "-screen 0 1280x1024x24" $(HOST_BUILD)/host/tamarino; fi

test: host windows
	$(MAKE) --no-print-directory test-page
	$(MAKE) --no-print-directory test-host
	$(MAKE) --no-print-directory test-package
	$(MAKE) --no-print-directory test-windows

test-page: page
	node scripts/import-cycles.mjs
	node --test page/test/unit
	node --test page/test/e2e/all.test.js

test-host:
	cd $(HOST_BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure

# The Debian package: a release build of the executable alone, with Debian's hardening flags,
# packed by CPack into build/tamarino_<version>_amd64.deb.
PKG_BUILD   := $(BUILD)/package
PKG_VERSION := $(shell sed -n 's/^project(tamarino VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
PKG_DEB     := $(BUILD)/tamarino_$(PKG_VERSION)_amd64.deb
PKG_FLAGS   := DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g dpkg-buildflags --get

package: page
	cmake -S . -B $(PKG_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DTMR_PAGE_FILE=$(abspath $(PAGE_OUT)) \
	  -DTMR_PACKAGE_DIR=$(abspath $(BUILD)) \
	  "-DCMAKE_CXX_FLAGS=$$($(PKG_FLAGS) CPPFLAGS) $$($(PKG_FLAGS) CXXFLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$$($(PKG_FLAGS) LDFLAGS)" >/dev/null
	cmake --build $(PKG_BUILD) -j $(JOBS) --target tamarino
	cd $(PKG_BUILD) && cpack >/dev/null
	@echo "package: $(PKG_DEB)"

test-package: package
	xvfb-run -a -s "-screen 0 1280x1024x24" packaging/tests/package_test.sh $(PKG_DEB)

# Under wine in a scratch prefix (build/windows/wine-prefix); only a machine without wine skips.
test-windows:
	@if command -v wine >/dev/null 2>&1; then \
	  cd $(WIN_BUILD) && ctest --output-on-failure; \
	else echo "test-windows: SKIPPED: wine is not installed (scripts/setup.sh installs it)"; fi

bench: host
	@set -e; for f in bench/*.mjs; do echo "== $$f"; node $$f; done

# The benchmarks that open the real window run on the user's display, else on a virtual one.
ON_DISPLAY = $(if $(DISPLAY)$(WAYLAND_DISPLAY),,xvfb-run -a -s "-screen 0 1280x1024x24")

bench-host: host
	$(HOST_BUILD)/host_bench
	$(ON_DISPLAY) $(HOST_BUILD)/host_startup_bench
	node bench/choose_file.mjs --write build/bench/choose.js
	$(ON_DISPLAY) $(HOST_BUILD)/host_choose_bench build/bench/choose.js
	node bench/platform_import.mjs --write build/bench/platform.js
	$(ON_DISPLAY) $(HOST_BUILD)/host_choose_bench build/bench/platform.js
	node bench/actions.mjs --write build/bench/actions
	$(ON_DISPLAY) $(HOST_BUILD)/host_actions_bench build/bench/actions
	$(HOST_BUILD)/evidence_bench
	$(HOST_BUILD)/full_backup_bench

# Every user action with a light and a heavy store, in Chromium and in WebKitGTK through the host.
bench-actions: host
	node bench/actions.mjs
	node bench/actions.mjs --write build/bench/actions
	$(ON_DISPLAY) $(HOST_BUILD)/host_actions_bench build/bench/actions

format:
	clang-format -i $$(git ls-files 'host/*.cpp' 'host/*.hpp' 'host/*.h' 'packaging/*.cpp')

clean:
	rm -rf $(BUILD)
