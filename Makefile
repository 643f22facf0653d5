# The front door. Every target first installs and fetches what it lacks; CMake and Ninja do the building.
#
#   make run      boot a small test kernel in an emulator and show what it was handed
#   make image KERNEL=<file> [KERNEL_BSS=<bytes>] [OUT=<file>]
#   make test     run every test
#   make bench    count the instructions of a large boot, and measure sizes
#   make lint     check the formatting and run clang-tidy; `make format` mends the formatting
#
# Runs that share this checkout take turns to install, fetch and build; each then does only what is still left to do.

.PHONY: run image test bench lint format clean check-arguments arm-build host-build
.NOTPARALLEL:
MAKEFLAGS += --no-print-directory

# Handed to the scripts through the environment and unexpanded, so that any file name works.
unexport KERNEL KERNEL_BSS OUT
export ORVEX_KERNEL := $(value KERNEL)
export ORVEX_KERNEL_BSS := $(or $(value KERNEL_BSS),0)
export ORVEX_OUT := $(or $(value OUT),build/orvex.img)

run: arm-build
	@scripts/in_turn.sh scripts/install_packages.sh emulators
	@scripts/in_turn.sh scripts/build.sh arm probe
	@scripts/run.sh

image: check-arguments arm-build
	@scripts/pack_image.sh "$$ORVEX_KERNEL" "$$ORVEX_KERNEL_BSS" "$$ORVEX_OUT"

test: host-build
	@scripts/in_turn.sh scripts/install_packages.sh emulators
	@ctest --test-dir build/host --output-on-failure --no-tests=error --parallel $$(nproc)

bench: host-build
	@scripts/in_turn.sh scripts/install_packages.sh emulators
	@scripts/in_turn.sh cmake/fetch_package.sh sample_code
	@build/host/tests/bench

lint: host-build
	@scripts/in_turn.sh scripts/install_packages.sh lint
	@scripts/lint.sh

format:
	@scripts/in_turn.sh scripts/install_packages.sh lint
	@scripts/lint.sh --format

clean:
	rm -rf build compile_commands.json

check-arguments:
	@scripts/pack_image.sh --check "$$ORVEX_KERNEL" "$$ORVEX_KERNEL_BSS" "$$ORVEX_OUT"

arm-build:
	@scripts/in_turn.sh scripts/install_packages.sh build
	@scripts/in_turn.sh cmake/fetch_package.sh liblzma libfdt
	@scripts/in_turn.sh scripts/build.sh arm image_parts

host-build: arm-build
	@scripts/in_turn.sh scripts/install_packages.sh test
	@scripts/in_turn.sh scripts/build.sh arm all
	@scripts/in_turn.sh scripts/build.sh host all
