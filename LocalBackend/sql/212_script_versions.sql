set client_min_messages = warning;
-- A saved script version carries its length in characters, counted here from its plain text so
-- that every client reports the same number. Safe to run again.

create or replace function public.planner_script_versions_count() returns trigger
language plpgsql as $$
begin
  new.char_count := char_length(coalesce(new.content_text, ''));
  return new;
end $$;

drop trigger if exists planner_script_versions_count on public.planner_card_script_versions;
create trigger planner_script_versions_count before insert or update of content_text, char_count
  on public.planner_card_script_versions
  for each row execute function public.planner_script_versions_count();
