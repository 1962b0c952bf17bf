#!/bin/sh
# The sample product's uninstaller stand-in: shows the uninstall log it was given.
echo "uninstall log: $1"
cat "$1"
