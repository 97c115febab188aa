set client_min_messages = warning;
-- Runs after every other file, so tables and functions added by any earlier file get their rights.
-- Table rights of the two request roles; row-level security narrows them row by row.
grant usage on schema public to anon, authenticated;
grant select, insert, update, delete on all tables in schema public to authenticated;
grant select on public.app_version_gates to anon;
grant execute on all functions in schema public to authenticated;
revoke execute on function public.use_touch(text), public.use_realtime(text, text[]),
  public.use_scoped_policies(text), public.use_card_child_policies(text), public.use_card_child_keep_policies(text),
  public.scoped_condition(text, text), public.card_condition(text)
  from public, anon, authenticated;
-- A saved script version is a snapshot: clients may name it, never rewrite what it holds.
revoke update on public.planner_card_script_versions from authenticated;
grant update (name) on public.planner_card_script_versions to authenticated;
