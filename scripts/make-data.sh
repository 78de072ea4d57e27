#!/bin/sh
# Regenerates the shipped member, committee and membership tables in data/
# from the public roster files: those in ROSTER when it is set, else those in
# ../shared/data/congress-legislators beside the repository.  Without them it
# says which are missing and leaves data/ as it is.
BUILD=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
roster=${ROSTER:-"$top/../shared/data/congress-legislators"}
missing=""
for f in legislators-current.yaml committees-current.yaml committee-membership-current.yaml; do
  [ -f "$roster/$f" ] || missing="$missing $f"
done
if [ -n "$missing" ]; then
  echo "make data: skipped, data/ left as it is: the public roster is not in $roster" >&2
  echo "  missing:$missing" >&2
  echo "  (README, \"The public roster\", says where to get it; ROSTER=FOLDER names another folder)" >&2
  exit 0
fi
exec "$top/$BUILD/kivodb" make-data "$top/data" \
  "$roster/legislators-current.yaml" "$roster/committees-current.yaml" \
  "$roster/committee-membership-current.yaml"
