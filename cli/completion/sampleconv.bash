# bash completion for sampleconv
_sampleconv() {
  local cur prev cmd i
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  cmd=
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      info|convert|types) cmd=${COMP_WORDS[i]}; break ;;
    esac
  done
  local types="AIFF AIFF-Cubase AVR DVSM FORTUNE HSN SND WAVE Raw wav aif aiff avr dvs cit hsn snd au raw"
  local formats="MonoSign8 MonoSign16Int MonoSign16Mot SterSign8 SterSign16Int SterSign16Mot Mono8 Mono16Int
    Mono16Mot Ster8 Ster16Int Ster16Mot Mono-mu-law Stereo-mu-law Mono-Delta Stereo-Delta"
  # Raw holds every format but Deltapack.
  local rawformats="MonoSign8 MonoSign16Int MonoSign16Mot SterSign8 SterSign16Int SterSign16Mot Mono8 Mono16Int
    Mono16Mot Ster8 Ster16Int Ster16Mot Mono-mu-law Stereo-mu-law"
  case $prev in
    -t|--type) COMPREPLY=($(compgen -W "$types" -- "$cur")); return ;;
    -f|--format) COMPREPLY=($(compgen -W "$formats" -- "$cur")); return ;;
    --raw)
      COMPREPLY=($(compgen -W "$(for f in $rawformats; do printf '%s: ' "$f"; done)" -- "$cur"))
      compopt -o nospace 2>/dev/null
      return ;;
    -b|--bits) COMPREPLY=($(compgen -W "8 16" -- "$cur")); return ;;
    -c|--channels) COMPREPLY=($(compgen -W "1 2" -- "$cur")); return ;;
    -e|--encoding) COMPREPLY=($(compgen -W "signed unsigned mu-law deltapack" -- "$cur")); return ;;
    -r|--rate|--in-rate) COMPREPLY=($(compgen -W "8000 11025 16000 22050 32000 44100 48000" -- "$cur")); return ;;
    --lowpass|--fade|-j|--jobs|--shard) return ;;
  esac
  case $cmd in
    "")
      COMPREPLY=($(compgen -W "info convert types help --help --version" -- "$cur")) ;;
    info)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--json --raw --force-raw --in-rate -q --quiet --help" -- "$cur"))
      else
        COMPREPLY=($(compgen -f -- "$cur"))
      fi ;;
    convert)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "-t --type -f --format -b --bits -c --channels -e --encoding -B --big-endian
          -L --little-endian --raw --force-raw --in-rate -n --normalize --fade -r --rate --lowpass --no-lowpass
          --quality --dither -y --yes --sync -q --quiet -v --verbose -j --jobs --keep-going --shard --help" -- "$cur"))
      else
        COMPREPLY=($(compgen -f -- "$cur"))
      fi ;;
    types)
      COMPREPLY=($(compgen -W "--available --help" -- "$cur")) ;;
  esac
}
complete -o filenames -F _sampleconv sampleconv
