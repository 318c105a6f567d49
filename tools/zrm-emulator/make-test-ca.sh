#!/bin/sh
# make-test-ca.sh OUTDIR: a throw-away test CA and certificates for the emulator.
#
#   ca.pem                        the test CA (trust this one)
#   server.pem, server.key        "localhost", DNS:localhost, IP:127.0.0.1, signed by the CA
#   wrong.pem, wrong.key          "wrong.example", DNS:wrong.example, signed by the CA
#   selfsigned.pem, selfsigned.key  "localhost" again, self-signed (an unknown CA)
#   expired.pem, expired.key      "localhost", signed by the CA, already expired
#
# Idempotent and quiet: a complete set is left alone; concurrent runs wait for
# each other.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
out=$1
mkdir -p "$out"
out=$(cd "$out" && pwd)

exec 9>"$out/.lock"
flock 9

files="ca.pem ca.key server.pem server.key wrong.pem wrong.key selfsigned.pem selfsigned.key expired.pem expired.key"
complete=yes
for f in $files; do
    [ -s "$out/$f" ] || complete=no
done
[ "$complete" = yes ] && [ -f "$out/.complete" ] && exit 0

work=$(mktemp -d "$out/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >req.cnf <<'EOF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = placeholder
[ca_ext]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[localhost_ext]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
[wrong_ext]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:wrong.example
EOF

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }

# The CA, and the self-signed certificate of an unknown one.
key ca.key
openssl req -config req.cnf -new -x509 -key ca.key -subj "/CN=KvrWebService Test CA" \
    -extensions ca_ext -days 3650 -out ca.pem 2>/dev/null
key selfsigned.key
openssl req -config req.cnf -new -x509 -key selfsigned.key -subj "/CN=localhost" \
    -extensions localhost_ext -days 3650 -out selfsigned.pem 2>/dev/null

# Server certificates signed by the CA.
serial=1
for name in server:localhost:localhost_ext wrong:wrong.example:wrong_ext; do
    base=${name%%:*}
    rest=${name#*:}
    cn=${rest%%:*}
    ext=${rest#*:}
    serial=$((serial + 1))
    key "$base.key"
    openssl req -config req.cnf -new -key "$base.key" -subj "/CN=$cn" -out "$base.csr" 2>/dev/null
    openssl x509 -req -in "$base.csr" -CA ca.pem -CAkey ca.key -set_serial "$serial" \
        -extfile req.cnf -extensions "$ext" -days 3650 -out "$base.pem" 2>/dev/null
done

# Expired: its validity ends a day before it begins.
key expired.key
openssl req -config req.cnf -new -key expired.key -subj "/CN=localhost" -out expired.csr 2>/dev/null
openssl x509 -req -in expired.csr -CA ca.pem -CAkey ca.key -set_serial 9 \
    -extfile req.cnf -extensions localhost_ext -days -1 -out expired.pem 2>/dev/null

chmod 600 ./*.key
rm -f "$out/.complete"
for f in $files; do
    mv -f "$f" "$out/$f"
done
touch "$out/.complete"
