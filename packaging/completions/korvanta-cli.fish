# fish completion for korvanta-cli: commands, options, list names, setting
# keys, and the reminders an action takes (with their texts, asked of
# korvanta-cli itself, on the store named by --db when the line names one).

function __korvanta_cli_program
    set -l words (commandline -opc)
    set -l cli $words[1]
    set -l at (contains -i -- --db $words)
    and set -a cli --db $words[(math $at + 1)]
    printf '%s\n' $cli
end

function __korvanta_cli_reminders
    set -l cli (__korvanta_cli_program)
    for list in $argv
        $cli list $list 2>/dev/null | string replace -rf '^#(\d+)  \S+ \S+  \S+\s+(.*)$' '$1\t$2'
    end
end

function __korvanta_cli_settings
    set -l cli (__korvanta_cli_program)
    $cli settings 2>/dev/null | string replace -rf '^([a-z_]+) = .*$' '$1'
end

# The command's arguments typed so far, options and their values left out.
function __korvanta_cli_arguments
    set -l words (commandline -opc)
    set -e words[1]
    set -l skip 0
    for word in $words
        if test $skip -eq 1
            set skip 0
        else if contains -- $word --db --now --lang --morning-hour --status --base-url --public-key
            set skip 1
        else if not string match -q -- '-*' $word
            echo $word
        end
    end
end

function __korvanta_cli_at
    # true when the command is $argv[1] and $argv[2] arguments follow it
    set -l arguments (__korvanta_cli_arguments)
    test (count $arguments) -eq (math $argv[2] + 1); and test "$arguments[1]" = $argv[1]
end

set -l commands parse add list show done snooze reschedule rename note trash restore delete export import settings sync check-update help
complete -c korvanta-cli -f
complete -c korvanta-cli -l db -r -F -d 'the store to use'
complete -c korvanta-cli -l json -d 'answers as JSON, one object per line'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -l help -d 'show the help'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'show the version'

complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a parse -d 'what the parser makes of a line'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a add -d 'create a reminder'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a list -d 'list reminders'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a show -d 'one reminder in full'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a done -d 'complete a reminder'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a snooze -d 'snooze by minutes'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a reschedule -d 'move to another moment'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a rename -d 'give a new text'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a note -d 'move to the notes'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a trash -d 'move to the trash'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a restore -d 'bring back from the trash or the completed list'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a delete -d 'delete from the trash for good'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a export -d 'write an iCalendar file'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a import -d 'read an iCalendar file'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a settings -d 'show, get or set settings'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a sync -d 'sync now, or make a sync key'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a check-update -d 'look for a new release'
complete -c korvanta-cli -n "not __fish_seen_subcommand_from $commands" -a help -d 'show the help'

complete -c korvanta-cli -n '__korvanta_cli_at show 0' -a '(__korvanta_cli_reminders active notes completed trash)'
for command in done snooze reschedule rename note trash
    complete -c korvanta-cli -n "__korvanta_cli_at $command 0" -a '(__korvanta_cli_reminders active notes)'
end
complete -c korvanta-cli -n '__korvanta_cli_at restore 0' -a '(__korvanta_cli_reminders completed trash)'
complete -c korvanta-cli -n '__korvanta_cli_at delete 0' -a '(__korvanta_cli_reminders trash)'
complete -c korvanta-cli -n '__korvanta_cli_at list 0' -a 'active completed trash notes'
complete -c korvanta-cli -n '__korvanta_cli_at settings 0' -a 'get set'
complete -c korvanta-cli -n '__korvanta_cli_at settings 1' -a '(__korvanta_cli_settings)'
complete -c korvanta-cli -n '__korvanta_cli_at sync 0' -a key
complete -c korvanta-cli -n '__korvanta_cli_at sync 1' -a generate
complete -c korvanta-cli -n '__fish_seen_subcommand_from sync' -l replace -d 'replace the key that is set'
complete -c korvanta-cli -n '__korvanta_cli_at export 0' -F
complete -c korvanta-cli -n '__korvanta_cli_at import 0' -F
complete -c korvanta-cli -n '__fish_seen_subcommand_from export' -l status -x -a 'active all' -d 'which reminders'
complete -c korvanta-cli -n '__fish_seen_subcommand_from parse' -l now -x -d 'the moment to parse against'
complete -c korvanta-cli -n '__fish_seen_subcommand_from parse check-update' -l lang -x -a 'ru en fr' -d 'the language'
complete -c korvanta-cli -n '__fish_seen_subcommand_from parse' -l morning-hour -x -d 'the hour of a date without a time'
complete -c korvanta-cli -n '__fish_seen_subcommand_from check-update' -l base-url -x -d 'the update server'
complete -c korvanta-cli -n '__fish_seen_subcommand_from check-update' -l public-key -x -d 'the release key'
