#!/usr/bin/env bash
# Creates the development certificate authority and the development backend's
# certificate (localhost, 127.0.0.1) under devbackend/certs, and the key pair
# development releases are signed with. Kept when present.
# Trusted only by development and test builds and by the browser tests.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=devbackend/certs
node scripts/dev-release.mjs keygen --dir "$dir"
[ -f "$dir/server.pem" ] && [ -f "$dir/ca.pem" ] && exit 0
mkdir -p "$dir"
chmod 700 "$dir"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
  -subj "/CN=Brevalon Development CA" -keyout "$dir/ca-key.pem" -out "$dir/ca.pem" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -subj "/CN=localhost" -keyout "$dir/server-key.pem" -out "$dir/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$dir/server.ext"
openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca-key.pem" -CAcreateserial \
  -days 3650 -extfile "$dir/server.ext" -out "$dir/server.pem" 2>/dev/null
rm -f "$dir/server.csr" "$dir/server.ext"
chmod 600 "$dir"/*-key.pem
echo "development certificates written to $dir"
