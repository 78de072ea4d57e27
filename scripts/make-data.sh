#!/bin/sh
# Regenerates the shipped member, committee and membership tables in data/
# from the public roster files.
BUILD=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
roster="$top/../shared/data/congress-legislators"
exec "$top/$BUILD/kivodb" make-data "$top/data" \
  "$roster/legislators-current.yaml" "$roster/committees-current.yaml" \
  "$roster/committee-membership-current.yaml"
