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

# Shared by scripts/test: the real-Asterisk suite keeps the account of its cases (how many ran,
# passed, were skipped and failed, or why none could run) in the file QUOLIX_TEST_ASTERISK_SUMMARY
# names. asterisk_account_begin BUILD FOLDER ARGUMENTS names a file of the build folder, clears
# what an earlier run left there and notes whether this run holds the suite for certain (the run
# of every test without further arguments, or the suite's folder); asterisk_account_end prints the
# account as the run's last lines, or says that a run which held the suite got none.
asterisk_account_begin() {
  local build=$1 folder=$2 arguments=$3
  export QUOLIX_TEST_ASTERISK_SUMMARY="$build/real_asterisk-summary.txt"
  rm -f "$QUOLIX_TEST_ASTERISK_SUMMARY"
  asterisk_account_due=0
  if [[ $folder == real_asterisk || ( -z $folder && $arguments -eq 0 ) ]]; then asterisk_account_due=1; fi
}
asterisk_account_end() {
  if [[ -n ${QUOLIX_TEST_ASTERISK_SUMMARY:-} && -f $QUOLIX_TEST_ASTERISK_SUMMARY ]]; then
    echo
    cat "$QUOLIX_TEST_ASTERISK_SUMMARY"
  elif [[ ${asterisk_account_due:-0} -eq 1 ]]; then
    echo
    echo "real-Asterisk cases: none ran: the suite ended before it could say why (see real_asterisk above)"
  fi
  return 0
}
