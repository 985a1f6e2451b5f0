# bash completion for korvanta-cli: commands, options, list names, setting
# keys, and the ids of the reminders an action takes (asked of korvanta-cli
# itself, on the store named by --db when the line names one).

_korvanta_cli_reminders()
{
    # $1: how many words name the program (itself, --db and its store);
    # then those words; then the lists to read.
    local -a cli=("${@:2:$1}")
    shift $(($1 + 1))
    local list
    for list in "$@"; do
        "${cli[@]}" list "$list" 2>/dev/null | sed -n 's/^#\([0-9][0-9]*\) .*/\1/p'
    done
}

_korvanta_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local -a cli=("${COMP_WORDS[0]}")
    local command="" i at=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        --db)
            local db=${COMP_WORDS[i + 1]}
            cli+=(--db "${db/#\~/$HOME}")
            ((i++))
            ;;
        -*) ;;
        *)
            if [[ -z $command ]]; then
                command=${COMP_WORDS[i]}
                at=$i
            fi
            ;;
        esac
    done
    # The position of the word being completed among the command's arguments
    # (options and their values left out).
    local position=0
    if [[ -n $command ]]; then
        for ((i = at + 1; i < COMP_CWORD; i++)); do
            case ${COMP_WORDS[i]} in
            --db | --now | --lang | --morning-hour | --status | --base-url | --public-key) ((i++)) ;;
            -*) ;;
            *) ((position++)) ;;
            esac
        done
    fi

    case $prev in
    --db)
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    --lang)
        COMPREPLY=($(compgen -W "ru en fr" -- "$cur"))
        return
        ;;
    --status)
        COMPREPLY=($(compgen -W "active all" -- "$cur"))
        return
        ;;
    --now | --morning-hour | --base-url | --public-key) return ;;
    esac

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "parse add list show done snooze reschedule rename note trash restore delete
            export import settings sync check-update help --db --json --help --version" -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        local options="--json --db"
        case $command in
        parse) options+=" --now --lang --morning-hour" ;;
        export) options+=" --status" ;;
        check-update) options+=" --lang --base-url --public-key" ;;
        sync) options+=" --replace" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    local -a lists=()
    case $command in
    show) lists=(active notes completed trash) ;;
    done | snooze | reschedule | rename | note | trash) lists=(active notes) ;;
    restore) lists=(completed trash) ;;
    delete) lists=(trash) ;;
    list) ((position == 0)) && COMPREPLY=($(compgen -W "active completed trash notes" -- "$cur")) ;;
    settings)
        if ((position == 0)); then
            COMPREPLY=($(compgen -W "get set" -- "$cur"))
        elif ((position == 1)); then
            COMPREPLY=($(compgen -W "$("${cli[@]}" settings 2>/dev/null | sed -n 's/^\([a-z_]*\) = .*/\1/p')" -- "$cur"))
        fi
        ;;
    sync)
        ((position == 0)) && COMPREPLY=($(compgen -W "key" -- "$cur"))
        ((position == 1)) && COMPREPLY=($(compgen -W "generate" -- "$cur"))
        ;;
    export | import) ((position == 0)) && COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
    if ((${#lists[@]} > 0 && position == 0)); then
        COMPREPLY=($(compgen -W "$(_korvanta_cli_reminders ${#cli[@]} "${cli[@]}" "${lists[@]}")" -- "$cur"))
    fi
}

complete -F _korvanta_cli korvanta-cli
