# Bash completion for callscan, callnest, filexref, calledby, calldot,
# callview and callsites: options, the names of the call lists on the
# command line after -r and -u and as callsites' NAME, and file names.

# The names in the call list files named on the command line: definition
# lines only, or (with "all") call lines as well. Of a located list, the
# header is passed over and the line number and static mark are cut off.
_calltools_names() {
    local which=$1 word
    local -a files=()
    for word in "${COMP_WORDS[@]:1}"; do
        [[ $word != -* && -f $word ]] && files+=("$word")
    done
    ((${#files[@]})) || return 0
    local located='/^#calltools located call list /d;s/ [0-9][0-9]*\( static\)\{0,1\}$//'
    if [[ $which == all ]]; then
        LC_ALL=C sed -n -e '/^\*/d' -e "$located" -e 's/^\t//p' -e '/^[^\t]/p' -- "${files[@]}" 2>/dev/null
    else
        LC_ALL=C sed -n -e '/^\*/d' -e '/^\t/d' -e "$located" -e 'p' -- "${files[@]}" 2>/dev/null
    fi | LC_ALL=C sort -u
}

# Offers the names (see _calltools_names) that begin with the word being
# completed. Names are data: they are matched by prefix in bash itself,
# never through a word list that the shell would expand, and each is
# offered quoted as the shell reads it back.
_calltools_offer_names() {
    local cur=$1 which=$2 name
    while IFS= read -r name; do
        [[ $name == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
    done < <(_calltools_names "$which")
}

# Whether the word being completed is callsites' NAME: the words before it
# are options, up to a "--" that may end them.
_calltools_at_name() {
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && { ((i == COMP_CWORD - 1)); return; }
        [[ ${COMP_WORDS[i]} == -?* ]] || return 1
    done
}

_calltools() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local program=${COMP_WORDS[0]##*/}
    local options
    case $program in
        callscan) options="-d -m -n -R -i -j --help --version" ;;
        callnest) options="-s -c -e -r -u -d --help --version" ;;
        filexref) options="-d --help --version" ;;
        calledby) options="--help --version" ;;
        calldot) options="-x -f -r -d -L --help --version" ;;
        callview) options="-e -L -S --help --version" ;;
        callsites) options="-d --help --version" ;;
    esac
    COMPREPLY=()
    case $program:$prev in
        callnest:-r | calldot:-r)
            _calltools_offer_names "$cur" defined
            return 0
            ;;
        callnest:-u)
            _calltools_offer_names "$cur" all
            return 0
            ;;
        callnest:-d | calldot:-d | calldot:-L | callview:-L)
            return 0
            ;;
        callview:-S)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return 0
            ;;
    esac
    if [[ $cur == -* && $program != calledby ]] || [[ $cur == --* ]]; then
        # Each option is a word of its own.
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return 0
    fi
    # callsites' NAME comes before the call lists: their names are found
    # where the lists are named after it.
    if [[ $program == callsites ]] && _calltools_at_name; then
        local which=all
        [[ " ${COMP_WORDS[*]:1:COMP_CWORD-1} " == *" -d "* ]] && which=defined
        _calltools_offer_names "$cur" "$which"
        return 0
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _calltools callscan callnest filexref calledby calldot callview callsites
