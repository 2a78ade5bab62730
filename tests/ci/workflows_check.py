#!/usr/bin/env python3
"""Checks the CI definitions in .github/workflows without running them.

Each workflow must parse as YAML and have the shape the hosted runner expects (jobs with a runner
and steps, each step either `uses` an action at a pinned ref or `run`s commands). The Linux
workflow must run in a Debian 12 container and run exactly what .ci/run runs; the macOS one must
install at least the Homebrew formulae the README lists, build the app and tibbly-pack, run the
tests labelled headless and upload the zipped app.

Usage: workflows_check.py REPO_ROOT     (exit 77: PyYAML is missing, the check is skipped)
       workflows_check.py --self-test   (the checks reject a table of broken workflows)
"""
import os
import re
import shlex
import sys

try:
    import yaml
except ImportError:  # pragma: no cover - only where python3-yaml is not installed
    print("PyYAML is not installed: workflows not checked")
    sys.exit(77)

TOP_KEYS = {"name", "run-name", "on", "permissions", "env", "defaults", "concurrency", "jobs"}
JOB_KEYS = {"name", "runs-on", "container", "services", "needs", "if", "permissions", "environment",
            "concurrency", "outputs", "env", "defaults", "steps", "timeout-minutes", "strategy",
            "continue-on-error"}
STEP_KEYS = {"id", "if", "name", "uses", "run", "with", "env", "shell", "working-directory",
             "continue-on-error", "timeout-minutes"}
USES = re.compile(r"^[A-Za-z0-9_.-]+/[A-Za-z0-9_./-]+@[A-Za-z0-9_.-]+$")


def shape_errors(doc):
    """What keeps a parsed workflow from being one the runner accepts."""
    if not isinstance(doc, dict):
        return ["not a mapping"]
    # YAML 1.1 reads a bare `on` key as true.
    if True in doc:
        doc = dict(doc)
        doc["on"] = doc.pop(True)
    errors = [f"unknown top-level key {k!r}" for k in doc if k not in TOP_KEYS]
    if "on" not in doc:
        errors.append("no triggers (`on`)")
    jobs = doc.get("jobs")
    if not isinstance(jobs, dict) or not jobs:
        return errors + ["no jobs"]
    for job_id, job in jobs.items():
        where = f"job {job_id}"
        if not isinstance(job, dict):
            errors.append(f"{where}: not a mapping")
            continue
        errors += [f"{where}: unknown key {k!r}" for k in job if k not in JOB_KEYS]
        if "runs-on" not in job:
            errors.append(f"{where}: no runs-on")
        steps = job.get("steps")
        if not isinstance(steps, list) or not steps:
            errors.append(f"{where}: no steps")
            continue
        for i, step in enumerate(steps):
            at = f"{where} step {i + 1}"
            if not isinstance(step, dict):
                errors.append(f"{at}: not a mapping")
                continue
            errors += [f"{at}: unknown key {k!r}" for k in step if k not in STEP_KEYS]
            if ("uses" in step) == ("run" in step):
                errors.append(f"{at}: needs exactly one of uses and run")
            if "uses" in step and not (isinstance(step["uses"], str) and USES.match(step["uses"])):
                errors.append(f"{at}: uses {step.get('uses')!r} is not owner/name@ref")
            if "run" in step and not (isinstance(step["run"], str) and step["run"].strip()):
                errors.append(f"{at}: empty run")
            if "with" in step and not isinstance(step["with"], dict):
                errors.append(f"{at}: with is not a mapping")
    return errors


def commands(text):
    """The command lines of a shell script or run block: no comments, blank lines or line joins."""
    out = []
    for line in text.replace("\\\n", " ").splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            out.append(" ".join(line.split()))
    return out


def ci_run_commands(script):
    """What .ci/run runs, without its own set-up (shell options, changing to the repository)."""
    return [c for c in commands(script) if not c.startswith("set ") and not c.startswith("cd ")]


def run_lines(job):
    return [c for step in job.get("steps", []) if isinstance(step, dict) and "run" in step
            for c in commands(str(step["run"]))]


def linux_errors(doc, ci_run):
    errors = []
    jobs = doc.get("jobs") or {}
    if len(jobs) != 1:
        return [f"expected one job, found {len(jobs)}"]
    job = next(iter(jobs.values()))
    container = job.get("container")
    image = container.get("image") if isinstance(container, dict) else container
    if image != "debian:12":
        errors.append(f"container is {image!r}, not debian:12")
    lines = run_lines(job)
    wanted = ci_run_commands(ci_run)
    if lines not in (["./.ci/run"], [".ci/run"], ["bash .ci/run"]) and lines != wanted:
        errors.append(f"runs {lines}, but .ci/run runs {wanted}")
    return errors


def readme_formulae(readme):
    for line in readme.splitlines():
        if line.strip().startswith("brew install "):
            return set(shlex.split(line)[2:])
    return set()


def macos_errors(doc, readme):
    errors = []
    jobs = doc.get("jobs") or {}
    for job_id, job in jobs.items():
        runner = str(job.get("runs-on", ""))
        if not runner.startswith("macos-"):
            errors.append(f"job {job_id} runs on {runner!r}, not a macOS runner")
        lines = run_lines(job)
        text = "\n".join(lines)
        installed = set()
        for c in lines:
            if c.startswith("brew install "):
                installed |= set(shlex.split(c)[2:])
        missing = readme_formulae(readme) - installed
        if missing:
            errors.append(f"job {job_id} does not install {sorted(missing)} (the README's list)")
        if not re.search(r"cmake --build \S+(\s*$|.*--target\b.*\btibbly\b.*\btibbly-pack\b)", text, re.M):
            errors.append(f"job {job_id} does not build tibbly and tibbly-pack")
        if not re.search(r"\bctest\b.*-L headless\b", text):
            errors.append(f"job {job_id} does not run the headless tests")
        if "macdeployqt" not in text or "Tibbly.app" not in text:
            errors.append(f"job {job_id} does not bundle Tibbly.app")
        if not re.search(r"\b(ditto -c -k|zip)\b.*Tibbly\.app", text):
            errors.append(f"job {job_id} does not zip the app")
        if not any(isinstance(s, dict) and str(s.get("uses", "")).startswith("actions/upload-artifact@")
                   for s in job.get("steps", [])):
            errors.append(f"job {job_id} does not upload the app")
    return errors


def check(root):
    failures = []
    folder = os.path.join(root, ".github", "workflows")
    with open(os.path.join(root, ".ci", "run")) as f:
        ci_run = f.read()
    with open(os.path.join(root, "README.md")) as f:
        readme = f.read()
    docs = {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith((".yml", ".yaml")):
            continue
        with open(os.path.join(folder, name)) as f:
            try:
                docs[name] = yaml.safe_load(f)
            except yaml.YAMLError as e:
                failures.append(f"{name}: does not parse: {e}")
                continue
        failures += [f"{name}: {e}" for e in shape_errors(docs[name])]
    for name, checker, arg in (("linux.yml", linux_errors, ci_run), ("macos.yml", macos_errors, readme)):
        if name not in docs:
            failures.append(f"{name}: missing")
        elif isinstance(docs[name], dict):
            failures += [f"{name}: {e}" for e in checker(docs[name], arg)]
    return failures, sorted(docs)


GOOD_LINUX = """
name: Linux
on: [push]
jobs:
  test:
    runs-on: ubuntu-latest
    container: debian:12
    steps:
      - uses: actions/checkout@v4
      - run: ./.ci/run
"""
GOOD_MACOS = """
on: push
jobs:
  app:
    runs-on: macos-15
    steps:
      - uses: actions/checkout@v4
      - run: brew install qt libzip
      - run: cmake --build build --target tibbly tibbly-pack
      - run: ctest --test-dir build -L headless
      - run: |
          macdeployqt build/app/Tibbly.app
          ditto -c -k --keepParent build/app/Tibbly.app Tibbly.zip
      - uses: actions/upload-artifact@v4
        with: {name: app, path: Tibbly.zip}
"""
CI_RUN = "#!/usr/bin/env bash\nset -euo pipefail\ncd \"$(dirname \"$0\")/..\"\n./scripts/test\n"
README = "```sh\nbrew install qt libzip\n```\n"


def self_test():
    """Each broken workflow is refused for its own reason; the good ones pass."""
    def linux(text):
        doc = yaml.safe_load(text)
        return shape_errors(doc) + linux_errors(doc, CI_RUN)

    def macos(text):
        doc = yaml.safe_load(text)
        return shape_errors(doc) + macos_errors(doc, README)

    cases = [
        ("good Linux", linux, GOOD_LINUX, None),
        ("Linux running the test script by itself", linux, GOOD_LINUX.replace("./.ci/run", "./scripts/test"), None),
        ("good macOS", macos, GOOD_MACOS, None),
        ("macOS building everything", macos, GOOD_MACOS.replace(" --target tibbly tibbly-pack", ""), None),
        ("another container", linux, GOOD_LINUX.replace("debian:12", "debian:11"), "not debian:12"),
        ("no container", linux, GOOD_LINUX.replace("    container: debian:12\n", ""), "not debian:12"),
        ("a command .ci/run does not run", linux, GOOD_LINUX.replace("./.ci/run", "./scripts/build.sh build"),
         ".ci/run runs"),
        ("a step with both uses and run", linux, GOOD_LINUX.replace("- run: ./.ci/run",
                                                                    "- run: ./.ci/run\n        uses: a/b@v1"),
         "exactly one of uses and run"),
        ("an action without a ref", linux, GOOD_LINUX.replace("actions/checkout@v4", "actions/checkout"),
         "not owner/name@ref"),
        ("a misspelt job key", linux, GOOD_LINUX.replace("runs-on:", "runs_on:"), "no runs-on"),
        ("no jobs", linux, "on: push\njobs: {}\n", "no jobs"),
        ("Linux runner for the app", macos, GOOD_MACOS.replace("macos-15", "ubuntu-latest"), "not a macOS runner"),
        ("a README formula left out", macos, GOOD_MACOS.replace("brew install qt libzip", "brew install qt"),
         "does not install ['libzip']"),
        ("tibbly-pack not built", macos, GOOD_MACOS.replace(" tibbly-pack", ""), "tibbly-pack"),
        ("every test, X server ones too", macos, GOOD_MACOS.replace(" -L headless", ""), "headless tests"),
        ("nothing uploaded", macos, GOOD_MACOS.replace("actions/upload-artifact@v4", "actions/cache@v4"),
         "does not upload"),
        ("the app not zipped", macos, GOOD_MACOS.replace("ditto -c -k --keepParent build/app/Tibbly.app Tibbly.zip",
                                                         "true"), "does not zip"),
    ]
    bad = 0
    for name, run, text, expected in cases:
        errors = run(text)
        ok = not errors if expected is None else any(expected in e for e in errors)
        if not ok:
            bad += 1
            print(f"self-test {name!r}: expected {expected or 'no error'}, got {errors}")
    if CI_RUN and ci_run_commands(CI_RUN) != ["./scripts/test"]:
        bad += 1
        print(f"self-test: .ci/run read as {ci_run_commands(CI_RUN)}")
    print(f"{len(cases)} self-test cases, {bad} failed")
    return 1 if bad else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    failures, names = check(argv[1])
    for f in failures:
        print(f)
    print(f"workflows checked: {', '.join(names) or 'none'}; {len(failures)} problem(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
