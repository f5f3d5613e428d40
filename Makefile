# The two commands: `make run` plays the show in a window, `make test`
# builds with the sanitizers and runs every test. Both install what is
# missing first (Debian packages, through sudo when not root).

# What the program's build needs is the package's Build-Depends
# (debian/control), read from there, less debhelper, which the package's
# build alone uses, and with the compiler and make, which Debian takes as
# given. "a | b" stays one word, a|b: either one will do.
NO_VERSIONS = s/([^)]*)//g
BUILD_DEPENDS = $(shell awk '/^[^ \t]/ { on = sub(/^Build-Depends:/, "") } on' debian/control | \
                  tr -d ' \t\n' | tr ',' '\n' | sed '$(NO_VERSIONS)' | grep -v '^debhelper')
RUN_PACKAGES  = make g++ $(BUILD_DEPENDS)
# The tests' video decoder scales what it decodes (libswscale).
TEST_PACKAGES = $(RUN_PACKAGES) libswscale-dev libgtest-dev libgmock-dev libbenchmark-dev libgif-dev giflib-tools \
                xvfb xauth x11-utils x11-apps imagemagick clang openbox \
                desktop-file-utils appstream man-db bsdextrautils xdotool gifsicle dpkg-dev
TOOLS_PACKAGES = $(RUN_PACKAGES) libfreetype-dev fonts-dejavu-core libgif-dev
# The browser build and its tests: Debian's emscripten (its JavaScript tools
# need Debian's acorn) and chromium, driven headless by node; npm installs
# the page's lint from its lockfile. A Node.js that brings its own npm
# conflicts with Debian's, which is installed only where there is none.
WEB_PACKAGES = cmake make byacc flex emscripten node-acorn nodejs chromium
NPM_PACKAGE = $(if $(shell command -v npm),,npm)
# The Debian package: built by Debian's own tools, checked by lintian.
DEB_PACKAGES = $(RUN_PACKAGES) debhelper dpkg-dev fakeroot lintian man-db
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=
PREFIX ?= /usr/local

.PHONY: run test build deps-run deps-test deps-tools deps-web deps-deb web bench tools clean check-builds install \
        deb check-deb

# The first of alternatives (a|b) is installed when none of them is.
define install_missing
	@missing=$$(for p in $$(echo '$(1)'); do \
	    for a in $$(echo $$p | tr '|' ' '); do \
	      dpkg-query -W -f='$${Status}\n' $$a 2>/dev/null | grep -q '^install ok installed' && continue 2; \
	    done; \
	    echo $${p%%|*}; \
	  done); \
	if [ -n "$$missing" ]; then \
	  sudo=$$( [ "$$(id -u)" -eq 0 ] || echo sudo ); \
	  echo "Installing:" $$missing; \
	  $$sudo apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -qq $$missing; \
	fi
endef

deps-run:
	$(call install_missing,$(RUN_PACKAGES))

deps-test:
	$(call install_missing,$(TEST_PACKAGES))

deps-tools:
	$(call install_missing,$(TOOLS_PACKAGES))

deps-web:
	$(call install_missing,$(WEB_PACKAGES))
	$(call install_missing,$(NPM_PACKAGE))

deps-deb:
	$(call install_missing,$(DEB_PACKAGES))

build: deps-run
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKALVORA_WERROR=ON -DKALVORA_TESTS=OFF
	cmake --build build/release -j$(JOBS)

# make install PREFIX=DIR (default /usr/local); DESTDIR=DIR stages it. An
# install is a user's build: a newer compiler's warning must not stop it.
install: deps-run
	cmake -S . -B build/install -DCMAKE_BUILD_TYPE=Release -DKALVORA_WERROR=OFF -DKALVORA_TESTS=OFF
	cmake --build build/install -j$(JOBS)
	cmake --install build/install --prefix $(PREFIX)

run: build
	./build/release/src/kalvora --data data $(ARGS)

# build/web: index.html, kalvora.js and .wasm, kalvora.data. Debian's
# emscripten ships its C library prebuilt, used as it is (read-only); where it
# does not, it is built once into build/emcache. Nothing is downloaded. The
# JavaScript tools find Debian's acorn through NODE_PATH.
EM_SYSTEM_LIBC = /usr/share/emscripten/cache/sysroot/lib/wasm32-emscripten/libc.a
WEB_ENV = $$( [ -f $(EM_SYSTEM_LIBC) ] || echo EM_CACHE=$(CURDIR)/build/emcache EM_FROZEN_CACHE= ) \
          EMCC_CORES=$(JOBS) NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH}
web: deps-web
	env $(WEB_ENV) emcmake cmake -S . -B build/web-build -DCMAKE_BUILD_TYPE=Release -DKALVORA_WERROR=ON -DKALVORA_TESTS=OFF \
	  -DKALVORA_WEB_OUT=$(CURDIR)/build/web
	env $(WEB_ENV) cmake --build build/web-build -j$(JOBS)

test: deps-test web
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DKALVORA_WERROR=ON -DKALVORA_SANITIZE=ON -DKALVORA_TESTS=ON
	cmake --build build/test -j$(JOBS)
	# The window tests run after the rest, side by side, each on an X display
	# of its own (tests/support/own_display.sh) and holding two job slots, so
	# that X servers and the page tests' browsers do not all start at once.
	cd build/test && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp xvfb-run -a -s "-screen 0 1280x1024x24" \
	  sh -c 'ctest --output-on-failure -j$(JOBS) --timeout 900 -LE window && \
	         ctest --output-on-failure -j$(JOBS) --timeout 900 -L window'

# The default configuration built as a packager would, with warnings as
# errors: Release with the default compiler (g++) and the benchmarks, then
# with clang; clang's sanitizer build and its tests (those that need no
# display, no browser and no second build); and Debian's hardening flags as
# dpkg-buildflags gives them to a package's build.
HARDENED = CFLAGS="$$(dpkg-buildflags --get CFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
           CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
           LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)"
check-builds: deps-test
	cmake --preset ci-release
	cmake --build --preset ci-release -j$(JOBS)
	cmake --preset ci-clang
	cmake --build --preset ci-clang -j$(JOBS)
	cmake --preset ci-clang-sanitize
	cmake --build --preset ci-clang-sanitize -j$(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest --preset ci-clang-sanitize -j$(JOBS) --timeout 900
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all && env $(HARDENED) cmake -S . -B build/hardened \
	  -DCMAKE_BUILD_TYPE=None -DKALVORA_WERROR=ON -DKALVORA_TESTS=ON -DKALVORA_BENCH=ON
	cmake --build build/hardened -j$(JOBS)

bench: deps-test
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DKALVORA_WERROR=ON -DKALVORA_TESTS=OFF -DKALVORA_BENCH=ON
	cmake --build build/bench -j$(JOBS)
	for b in build/bench/bench/bench_*; do $$b; done

tools: deps-tools
	cmake -S . -B build/tools -DCMAKE_BUILD_TYPE=Release -DKALVORA_WERROR=ON -DKALVORA_TESTS=OFF -DKALVORA_TOOLS=ON
	cmake --build build/tools -j$(JOBS)

# build/deb/kalvora_VERSION_ARCH.deb: the package debian/ describes, built by
# dpkg-buildpackage from a copy of the tree (its build writes beside the
# sources and one level up), then held to lintian, which must find neither
# an error nor a warning. The version is the one CMakeLists.txt names.
VERSION = $(shell sed -n 's/^project.kalvora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb: deps-deb
	@test "$$(dpkg-parsechangelog -S Version)" = "$(VERSION)" || \
	  { echo "debian/changelog is not at version $(VERSION)"; exit 1; }
	rm -rf build/deb && mkdir -p build/deb/kalvora-$(VERSION)
	tar -c --exclude=./build --exclude=./.git --exclude='./obj-*' . | tar -x -C build/deb/kalvora-$(VERSION)
	cd build/deb/kalvora-$(VERSION) && DEB_BUILD_OPTIONS=parallel=$(JOBS) dpkg-buildpackage -b -us -uc
	lintian --fail-on error,warning build/deb/kalvora_$(VERSION)_*.changes
	ls build/deb/kalvora_$(VERSION)_*.deb

# The package installed, played, found by man, and removed without a trace
# (as root: CI runs it).
check-deb: deb
	tests/package/install_deb.sh build/deb/kalvora_$(VERSION)_$$(dpkg --print-architecture).deb

clean:
	rm -rf build
