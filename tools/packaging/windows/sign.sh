#!/usr/bin/env bash
# Signs one Windows binary in place, under the name QT_PRODUCT, with the certificate QT_SIGN_PKCS12 names (QT_SIGN_PASSWORD its
# password, QT_SIGN_TIMESTAMP the time-stamping service). build-installer.sh calls it only when a
# certificate is given; nothing is ever signed with a made-up one.
set -euo pipefail
file=$1
signed="$file.signed"
password=()
[[ -n ${QT_SIGN_PASSWORD:-} ]] && password=(-pass "$QT_SIGN_PASSWORD")
osslsigncode sign -pkcs12 "$QT_SIGN_PKCS12" "${password[@]}" -h sha256 \
  -n "$QT_PRODUCT" -t "${QT_SIGN_TIMESTAMP:-http://timestamp.digicert.com}" \
  -in "$file" -out "$signed"
mv -f "$signed" "$file"
