# The Debian packages the build and the tests need, sourced by ./run and ./test.
build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev fonts-liberation2 libcli11-dev
    libpng-dev libjpeg62-turbo-dev zlib1g-dev qt6-translations-l10n)
test_packages=(libgtest-dev googletest libbenchmark-dev clang libclang-rt-14-dev xvfb xauth xdotool x11-utils
    python3 python3-pil imagemagick desktop-file-utils appstream man-db bash-completion libjpeg-turbo-progs
    zlib1g-dev librapidcheck-dev openbox clang-format-14 acl zsh fish mandoc)
# Building and checking the Debian package, which ./test does.
package_packages=(dpkg-dev debhelper lintian devscripts)
