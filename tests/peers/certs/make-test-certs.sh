#!/bin/sh
# Test-only certificates for the TLS connection tests, made fresh into the
# given directory: two CAs, server certificates for 127.0.0.1, for the name
# localhost and for another host, one from the other CA, and a client
# certificate whose key is encrypted with the pass phrase in $2.
# Never used outside the tests.
set -eu
dir=$1
pass=$2
mkdir -p "$dir"
cd "$dir"
export OPENSSL_CONF=/dev/null

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

ca() { # name subject
  key "$1.key"
  openssl req -x509 -new -key "$1.key" -subj "/CN=$2" -days 30 -sha256 \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -out "$1.pem"
}

leaf() { # name cn san ca [usage]
  key "$1.key"
  openssl req -new -key "$1.key" -subj "/CN=$2" -out "$1.csr"
  printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=%s\n%s\n' \
    "${5:-serverAuth}" "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$4.pem" -CAkey "$4.key" -CAcreateserial -days 30 \
    -sha256 -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

ca ca "Test CA"
ca other-ca "Other CA"
leaf srv-ip 127.0.0.1 "subjectAltName=IP:127.0.0.1" ca
leaf srv-name localhost "subjectAltName=DNS:localhost" ca
leaf srv-other other.test "subjectAltName=DNS:other.test,IP:10.9.9.9" ca
leaf srv-otherca 127.0.0.1 "subjectAltName=IP:127.0.0.1" other-ca
leaf client test-client "" ca clientAuth
openssl pkcs8 -topk8 -v2 aes-256-cbc -in client.key -passout "pass:$pass" -out client-enc.key
rm -f client.key
