#!/usr/bin/env bash
# Builds the packages into build/packages/: quenlore-tesse_<version>_amd64.deb from the release preset, and
# the Windows installer QuenloreTesse-<version>-x64-setup.exe from the cross build.
set -euo pipefail
cd "$(dirname "$0")/.."
if (($#)); then
  echo "usage: tools/package.sh" >&2
  exit 2
fi
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target QuenloreTesse app webview-runtime icons

build=build/release
packages=build/packages
# shellcheck source=/dev/null
source "$build/tools/packaging/product.env"
# The version text carries the build number, so a new build upgrades the one before it.
version=$QT_VERSION_TEXT
deb="$packages/quenlore-tesse_${version}_amd64.deb"

# Laid out as dpkg's tools expect a package's tree: debian/control beside debian/<package>/.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root="$scratch/debian/quenlore-tesse"
mkdir -p "$root/DEBIAN" "$packages"
printf 'Source: quenlore-tesse\n\nPackage: quenlore-tesse\nArchitecture: amd64\n' >"$scratch/debian/control"
chmod 755 "$root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

# The release preset keeps its debug information for the developer; the package carries none.
private="$root/usr/lib/quenlore-tesse"
find "$private" -type f \( -name '*.so' -o -name QuenloreTesse \) -exec \
  strip --strip-unneeded --remove-section=.comment --remove-section=.note {} +

# The engine reads its faces from its own asset folder; Debian's fonts-inter holds the same files, so
# the package links to them instead of carrying copies.
fonts=/usr/share/fonts/opentype/inter
for face in "$private"/data/assets/fonts/*; do
  cmp -s "$face" "$fonts/${face##*/}" || {
    echo "${face##*/} differs from $fonts/${face##*/}" >&2
    exit 1
  }
  ln -sf "$(realpath -m --relative-to=/usr/lib/quenlore-tesse/data/assets/fonts "$fonts")/${face##*/}" "$face"
done

doc="$root/usr/share/doc/quenlore-tesse"
install -d -m 755 "$doc" "$root/usr/share/lintian/overrides" "$root/usr/share/man/man1"
gzip -9n <tools/packaging/debian/quenlore-tesse.1 >"$root/usr/share/man/man1/quenlore-tesse.1.gz"
chmod 644 "$root/usr/share/man/man1/quenlore-tesse.1.gz"
install -m 644 tools/packaging/debian/copyright "$doc/copyright"
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$(date -u -R -d "$QT_RELEASE_DATE")/" \
  tools/packaging/debian/changelog.in | gzip -9n >"$doc/changelog.Debian.gz"
chmod 644 "$doc/changelog.Debian.gz"
install -m 644 tools/packaging/debian/lintian-overrides "$root/usr/share/lintian/overrides/quenlore-tesse"

# Our own libraries are found in the private folder and need no package.
binaries=()
while IFS= read -r -d '' file; do binaries+=("${file#"$scratch"/}"); done < <(find "$private" -type f \( -name '*.so' -o -name QuenloreTesse \) -print0)
depends=$(cd "$scratch" && dpkg-shlibdeps -O -l"${private#"$scratch"/}" "${binaries[@]}" | sed -n 's/^shlibs:Depends=//p')

(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
sed -e "s/@VERSION@/$version/" -e "s/@DEPENDS@/$depends, fonts-inter/" \
  -e "s/@INSTALLED_SIZE@/$(du -sk --exclude=DEBIAN "$root" | cut -f1)/" \
  tools/packaging/debian/control.in >"$root/DEBIAN/control"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb ($(du -h "$deb" | cut -f1))"

# The cross build takes its icon from the release build above.
tools/build-windows.sh release
installer=$(tools/packaging/windows/build-installer.sh build/windows/out "$build/tools/packaging/product.env" \
  "$packages" "$build/out/icons/quenlore-tesse.ico")
echo "$installer ($(du -h "$installer" | cut -f1))"
