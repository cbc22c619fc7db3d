#!/usr/bin/env bash
# Makes the keys and certificates of the sandboxes. Usage: certificates.sh <folder>
# Each X gets X.key, X.pem, and X.chain, which goes up to its root.
set -euo pipefail
. "$(dirname "$0")/peers.sh"
mkdir -p "$1/trusted"
cd "$1"

# issue <name> <common name> <issuer, or ""> <extensions>
issue() {
  local name=$1 subject=$2 issuer=$3 options=() extension
  for extension in "${@:4}"; do options+=(-addext "$extension"); done
  [ -z "$issuer" ] || options+=(-CA "$issuer.pem" -CAkey "$issuer.key")
  openssl req -x509 -config <(printf '[req]\ndistinguished_name=dn\n[dn]\n') -newkey rsa:2048 \
    -nodes -days 3650 -subj "/CN=$subject" -keyout "$name.key" -out "$name.pem" "${options[@]}"
  cat "$name.pem" ${issuer:+"$issuer.chain"} >"$name.chain"
}

authority=(basicConstraints=critical,CA:TRUE keyUsage=critical,keyCertSign,cRLSign)
issue root "Test Bed Root" "" "${authority[@]}"
issue intermediate "Test Bed Code Signing" root "${authority[@]}"
issue stranger "Unknown Root" "" "${authority[@]}"

names=$(printf 'DNS:%s,' "${test_hosts[@]}")
issue server "${test_hosts[0]}" root extendedKeyUsage=serverAuth "subjectAltName=${names%,}"

issue maker "Orvex Systems, Inc." intermediate extendedKeyUsage=codeSigning
issue lookalike "Norvex Systems Inc." intermediate extendedKeyUsage=codeSigning
issue joined "Other{|}Orvex Systems, Inc." intermediate extendedKeyUsage=codeSigning
issue untrusted "Orvex Systems, Inc." stranger extendedKeyUsage=codeSigning
# Signers of other companies, and one without a name, below an authority named for the maker.
issue makersauthority "Orvex Systems, Inc." root "${authority[@]}"
issue tenant "Tenant Software Ltd." makersauthority extendedKeyUsage=codeSigning
issue nameless "" makersauthority extendedKeyUsage=codeSigning

cp root.pem trusted/ca-certificates.crt
