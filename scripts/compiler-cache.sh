# Sourced by the build scripts: when ccache is there, every build tree
# compiles through it, with its cache beside the cross Qt's
# (TALLY_CACHE, else ~/.cache/tallyscope/ccache). A second run of the test
# command then recompiles only what changed, in each of its five trees.
# Paths under the checkout are hashed relative to it, so a fresh clone in
# another folder still hits. Sets `launcher` to the CMake options to add.
# Without ccache the launcher is set empty, which also clears one that an
# earlier configure of the tree left in its cache.
launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER=)
if command -v ccache >/dev/null 2>&1 && [ "${TALLY_CCACHE:-1}" != 0 ]; then
  export CCACHE_DIR=${CCACHE_DIR:-${TALLY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tallyscope}/ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  # Debug info would otherwise tie every object to the clone's folder.
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
  # ccache fails every compile when it cannot write its cache; a cache is
  # not worth a failed build, so without a writable one compiles go direct.
  if mkdir -p "$CCACHE_DIR" 2>/dev/null && [ -w "$CCACHE_DIR" ]; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  else
    echo "ccache: cannot write $CCACHE_DIR, compiling without it" >&2
  fi
fi
