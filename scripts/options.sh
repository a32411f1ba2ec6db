# Sourced by the benchmark and fuzzing scripts: the options each of them answers.
#
# script_options USAGE VERSION HELP "$@" answers --help (the usage line and HELP on
# standard output) and --version, takes "--" as the end of the options, refuses any
# other option with the usage on standard error and status 2, and leaves the operands
# in the array `operands`. script_usage_error TEXT refuses the arguments with TEXT.

script_usage_error() {
    echo "$0: $1" >&2
    echo "usage: $0 $script_usage" >&2
    exit 2
}

script_options() {
    script_usage=$1
    local version=$2 help=$3
    shift 3
    operands=()
    while [ $# -gt 0 ]; do
        case $1 in
        --help)
            echo "usage: $0 $script_usage"
            printf '%s\n' "$help"
            exit 0
            ;;
        --version)
            echo "$version"
            exit 0
            ;;
        --)
            shift
            operands+=("$@")
            break
            ;;
        -?*) script_usage_error "unknown option '$1'" ;;
        *) operands+=("$1") ;;
        esac
        shift
    done
}
