#!/bin/sh
# Runs a test script inside Blender, headless: run_blender.sh SCRIPT ARGUMENTS...
# Skipped (exit 77) with one line when Blender is not installed. --python-use-system-env lets
# Blender's Python see PYTHONPATH (the build's copy of the package).
command -v blender >/dev/null 2>&1 || { echo "Blender tests skipped: blender is not installed"; exit 77; }
script=$1
shift
exec blender -b --factory-startup --python-use-system-env --python-exit-code 1 \
    --python "$script" -- "$@"
