#!/bin/sh
# Regenerates the shipped member, committee and membership tables in data/
# from the public roster files: those in ROSTER when it is set, else those in
# ../shared/data/congress-legislators beside the repository.  Without them it
# says which are missing and leaves data/ as it is.  kivodb is that of BUILD:
# a folder of its own or one of the repository (build by default).
top=$(cd "$(dirname "$0")/.." && pwd)
case ${1:-build} in
  /*) bin=$1 ;;
  *) bin=$top/${1:-build} ;;
esac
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
if [ ! -x "$bin/kivodb" ]; then
  echo "make data: kivodb is not built in $bin" >&2
  exit 1
fi
exec "$bin/kivodb" make-data "$top/data" \
  "$roster/legislators-current.yaml" "$roster/committees-current.yaml" \
  "$roster/committee-membership-current.yaml"
