# fish completion for talvika-cli: the commands, each command's options, and file names; after
# --from, and for the file that decode and info read, picture files first.

set -l commands encode decode info

# No file names before the command.
complete -c talvika-cli -f
complete -c talvika-cli -n "not __fish_seen_subcommand_from $commands" -a encode -d 'Store a text in the carrier file Code.code'
complete -c talvika-cli -n "not __fish_seen_subcommand_from $commands" -a decode -d 'Print the text stored in Code.code, or in FILE'
complete -c talvika-cli -n "not __fish_seen_subcommand_from $commands" -a info -d 'Describe Code.code or FILE'
complete -c talvika-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version and exit'
complete -c talvika-cli -s h -l help -d 'Print the help and exit'

# The files whose names end as a BMP, PNG or JPEG picture's do, and the folders; where no such file
# is there, every file: the program tells a picture's format by its first bytes, not its name.
# A value joined to its option, as in --from=cover.bmp, is completed after the "=".
function __talvika_cli_pictures
    set -l token (commandline -ct)
    set -l option (string match -r -- '^--[a-z]+=' $token)
    set -l paths
    for path in (string replace -- "$option" '' $token)*
        test -d $path; and set path $path/
        set -a paths $path
    end
    set -l pictures (string match -rie '\.(?:bmp|dib|png|jpg|jpeg|jpe|jfif)$' -- $paths)
    if set -q pictures[1]
        set paths $pictures (string match -- '*/' $paths)
    end
    printf "%s\n" $paths
end

complete -c talvika-cli -n '__fish_seen_subcommand_from encode; and not __fish_prev_arg_in --from --to' -F
complete -c talvika-cli -n '__fish_seen_subcommand_from encode' -l raw -d 'Store the bytes unchanged instead of UTF-8 text'
complete -c talvika-cli -n '__fish_seen_subcommand_from encode' -l from -r -f -a '(__talvika_cli_pictures)' -d 'Start from this picture, not a white one'
complete -c talvika-cli -n '__fish_seen_subcommand_from encode' -l to -r -F -d 'Write the picture to FILE instead'
complete -c talvika-cli -n '__fish_seen_subcommand_from decode' -l raw -d 'Write the stored bytes unchanged instead of UTF-8 text'
complete -c talvika-cli -n '__fish_seen_subcommand_from decode info' -a '(__talvika_cli_pictures)'
complete -c talvika-cli -n '__fish_seen_subcommand_from info' -l json -d 'Print the facts as one JSON object'
