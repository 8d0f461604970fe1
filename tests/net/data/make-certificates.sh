#!/usr/bin/env bash
# Makes the loopback TLS fixtures of tst_httptransfer, valid for a hundred years: a test CA,
# a certificate it issues for localhost and 127.0.0.1, one it issues for another name, and a
# self-signed one for localhost and 127.0.0.1; all with one EC key. Run here to renew them.
set -euo pipefail
cd "$(dirname "$0")"
days=36500
openssl ecparam -name prime256v1 -genkey -noout -out key.pem
openssl req -x509 -new -key key.pem -days "$days" -subj "/CN=Zemvista test CA" \
    -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign \
    -out ca.pem
issue() { # NAME SUBJECT_ALT_NAMES
    openssl req -new -key key.pem -subj "/CN=$1" -out "$1.csr"
    openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey key.pem -set_serial "0x$(openssl rand -hex 8)" \
        -days "$days" -extfile <(printf 'subjectAltName=%s\nbasicConstraints=CA:false\n' "$2") \
        -out "$1.pem"
    rm "$1.csr"
}
issue localhost "DNS:localhost,IP:127.0.0.1"
issue other.test "DNS:other.test"
openssl req -x509 -new -key key.pem -days "$days" -subj "/CN=localhost" \
    -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -out self-signed.pem
