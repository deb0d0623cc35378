# bash completion for rx40j, made from the option tables by rx40j-docs; do not edit.
_rx40j() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W 'settings info config caps print preview setup fonts --help --version' -- "$cur"))
        return
    fi
    case $prev in
    --port)
        COMPREPLY=()
        return ;;
    --profile)
        compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur"))
        return ;;
    --paper)
        COMPREPLY=($(compgen -W 'Letter Legal Statement Executive A4 A5 B5 Folio Quarto Note Envelope10 Env10' -- "$cur"))
        return ;;
    --width)
        COMPREPLY=()
        return ;;
    --height)
        COMPREPLY=()
        return ;;
    --unit)
        COMPREPLY=($(compgen -W 'tenths mm' -- "$cur"))
        return ;;
    --density)
        COMPREPLY=($(compgen -W '360 180' -- "$cur"))
        return ;;
    --output|-o)
        compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur"))
        return ;;
    --pages)
        COMPREPLY=()
        return ;;
    --copies)
        COMPREPLY=()
        return ;;
    --dpi)
        COMPREPLY=()
        return ;;
    --dither)
        COMPREPLY=($(compgen -W 'diffusion ordered threshold' -- "$cur"))
        return ;;
    --preview)
        compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur"))
        return ;;
    --lines-per-page)
        COMPREPLY=()
        return ;;
    --lpi)
        COMPREPLY=()
        return ;;
    --font)
        COMPREPLY=()
        return ;;
    --font-dir)
        compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$cur"))
        return ;;
    --soft-font)
        COMPREPLY=()
        return ;;
    esac
    local options operands=no
    case ${COMP_WORDS[1]} in
    settings) options='--json --save --port --profile --paper --width --height --unit --landscape --portrait --density --high-speed --normal-speed --margins --normal-margins --help' ;;
    info) options='--json --port --profile --paper --width --height --unit --landscape --portrait --density --high-speed --normal-speed --margins --normal-margins --help' ;;
    config) options='--json --reset --port --profile --paper --width --height --unit --landscape --portrait --density --high-speed --normal-speed --margins --normal-margins --help' ;;
    caps) options='--port --json --help' ;;
    print) options='--output -o --pages --copies --fit --dpi --dither --quiet --preview --header --lines-per-page --lpi --font --font-dir --soft-font --font-loaded --list-fonts --test-page --port --profile --paper --width --height --unit --landscape --portrait --density --high-speed --normal-speed --margins --normal-margins --help'; operands=files ;;
    preview) options='--output -o --pages --dpi --margins --help'; operands=files ;;
    setup) options='--port --profile --help' ;;
    fonts) options='--port --profile --help' ;;
    *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [ "$operands" = files ]; then
        compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -F _rx40j rx40j
