# Shared by scripts/setup and scripts/test: the folder of the real Asterisk that the integration
# suite (tests/real_asterisk) runs against. QUOLIX_TEST_ASTERISK names it; when that is unset, the
# folder shared/asterisk beside the checkout is used when it is there, and for a git worktree also
# the one beside its main checkout. Prints nothing when there is none.
asterisk_bundle() {
  local root=$1
  if [[ -n ${QUOLIX_TEST_ASTERISK:-} ]]; then
    echo "$QUOLIX_TEST_ASTERISK"
    return
  fi
  local candidates=("$root/../shared/asterisk") common
  if common=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null); then
    candidates+=("$(dirname "$common")/../shared/asterisk")
  fi
  local candidate
  for candidate in "${candidates[@]}"; do
    if [[ -x $candidate/start ]]; then
      (cd "$candidate" && pwd)
      return
    fi
  done
}
