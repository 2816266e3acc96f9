#!/usr/bin/env bash
# The layering check against a small tree that breaks each rule once: it must fail and name each
# offending line, and nothing that is allowed.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
output=$("$here/../../scripts/check-layers" "$here/layering" 2>&1)
status=$?
expect() {
  grep -qF -- "$1" <<<"$output" || { echo "missing from the report: $1"; echo "$output"; exit 1; }
}
[ "$status" -ne 0 ] || { echo "the check passed a tree that breaks every rule"; exit 1; }
expect 'src/ruk/base/clock.hpp:2:#include "ruk/core/store/store_error.hpp"'
expect 'src/ruk/core/keys/keys.cpp:3:#  include <ruk/api/http/api_error.hpp>'
expect 'src/ruk/core/store/vault_store.hpp:2:#include "ruk/core/vault/data_key_store.hpp"'
expect 'src/ruk/api/http/routes.cpp:3:#include "ruk/events/v1/spaces.pb.h"'
[ "$(grep -c 'breaks:' <<<"$output")" -eq 4 ] || { echo "expected exactly four breaches"; echo "$output"; exit 1; }
echo "ok"
