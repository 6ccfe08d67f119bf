#!/usr/bin/env bash
# make-certs.sh - regenerates the committed test certificates (run by hand; needs openssl).
# ca.pem signs server.pem (CN and DNS name "localhost"; its test key is server.key); other-ca.pem
# signs nothing the test server presents. The private keys of the CAs are thrown away.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
days=10000
ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/$1.key" -out "$1.pem" -days $days \
    -subj "/CN=$2" -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
}
ca ca "velsetup test CA"
ca other-ca "velsetup other test CA"
openssl req -newkey rsa:2048 -nodes -keyout server.key -out "$tmp/server.csr" -subj "/CN=localhost"
printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature,keyEncipherment" \
  "extendedKeyUsage=serverAuth" "subjectAltName=DNS:localhost" >"$tmp/ext.cnf"
openssl x509 -req -in "$tmp/server.csr" -CA ca.pem -CAkey "$tmp/ca.key" -CAcreateserial \
  -CAserial "$tmp/ca.srl" -out server.pem -days $days -extfile "$tmp/ext.cnf"
