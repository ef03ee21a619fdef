#!/bin/sh
# Stands in for GattlinkAgent in the agent client's tests: hands the secret it
# was started with to the test (through the file named by
# KG_FAKE_AGENT_SECRET_FILE) and, like the agent, ends with its input.
# KG_FAKE_AGENT_STARTS, when set, names a file that gets one line per start;
# with KG_FAKE_AGENT_EXIT set it ends right after taking the secret, as the
# agent does when it cannot listen.
IFS= read -r secret
printf '%s\n' "$secret" > "$KG_FAKE_AGENT_SECRET_FILE.tmp" && mv "$KG_FAKE_AGENT_SECRET_FILE.tmp" "$KG_FAKE_AGENT_SECRET_FILE"
[ -n "$KG_FAKE_AGENT_STARTS" ] && echo started >> "$KG_FAKE_AGENT_STARTS"
[ -n "$KG_FAKE_AGENT_EXIT" ] && exit 1
exec cat > /dev/null
